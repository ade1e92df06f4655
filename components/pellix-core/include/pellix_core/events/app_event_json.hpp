/*
 * Defines the JSON form of AppEvent, the value that services publish and the shell forwards to the
 * web interface. The TaggedSchema at the end gives each alternative of the variant its name, and
 * the Schemas before it list the fields that travel with it. The three events without data appear
 * only in that final list. A new event needs a struct in the variant, a Schema if it carries
 * fields, and an entry in the list.
 */
#pragma once

#include "pellix_core/domain/capture_request_json.hpp"
#include "pellix_core/events/app_event.hpp"

namespace pellix_core::json {

namespace app_event = events::app_event;

template <>
struct Schema<app_event::RecorderChanged> {
    // The recorder status sits whole under its own key instead of being merged into the event, so
    // its fields cannot clash with the event's.
    static constexpr auto fields = std::tuple{required("status", &app_event::RecorderChanged::status)};
};
template <>
struct Schema<app_event::RecordingSaved> {
    // The id uses RecordingId's transparent codec, so the value is the UUID text itself and not a
    // nested object.
    static constexpr auto fields = std::tuple{required("id", &app_event::RecordingSaved::id)};
};
template <>
struct Schema<app_event::RecordingFailed> {
    // Carries no id, unlike the transcription, translation and export failures, so a listener has
    // only the message to show.
    static constexpr auto fields = std::tuple{required("message", &app_event::RecordingFailed::message)};
};
template <>
struct Schema<app_event::TranscriptionProgress> {
    // The float is mapped as it stands, without clamping; the publisher keeps it between 0 and 1,
    // with 0.5 meaning half done.
    static constexpr auto fields = std::tuple{
        required("id", &app_event::TranscriptionProgress::id),
        required("progress", &app_event::TranscriptionProgress::progress),
    };
};
template <>
struct Schema<app_event::TranscriptionFinished> {
    // Announces only which recording is done. The transcript is not part of the event, so a
    // listener has to fetch it separately.
    static constexpr auto fields = std::tuple{required("id", &app_event::TranscriptionFinished::id)};
};
template <>
struct Schema<app_event::TranscriptionFailed> {
    static constexpr auto fields = std::tuple{
        required("id", &app_event::TranscriptionFailed::id),
        required("message", &app_event::TranscriptionFailed::message),
    };
};
template <>
struct Schema<app_event::TranslationFinished> {
    // The language belongs to the event's identity: one recording can be translated into several
    // languages, and the id alone would not say which one finished.
    static constexpr auto fields = std::tuple{
        required("id", &app_event::TranslationFinished::id),
        required("language", &app_event::TranslationFinished::language),
    };
};
template <>
struct Schema<app_event::TranslationFailed> {
    // Repeats the id and language of TranslationFinished, so a failure can be matched to the same
    // request, and adds the reason.
    static constexpr auto fields = std::tuple{
        required("id", &app_event::TranslationFailed::id),
        required("language", &app_event::TranslationFailed::language),
        required("message", &app_event::TranslationFailed::message),
    };
};
template <>
struct Schema<app_event::ExportProgress> {
    static constexpr auto fields = std::tuple{
        required("id", &app_event::ExportProgress::id),
        required("progress", &app_event::ExportProgress::progress),
    };
};
template <>
struct Schema<app_event::ExportFinished> {
    // `path` is a plain string here, not a BundlePath, so it is described as text rather than as a
    // path.
    static constexpr auto fields = std::tuple{
        required("id", &app_event::ExportFinished::id),
        required("path", &app_event::ExportFinished::path),
    };
};
template <>
struct Schema<app_event::ExportFailed> {
    static constexpr auto fields = std::tuple{
        required("id", &app_event::ExportFailed::id),
        required("message", &app_event::ExportFailed::message),
    };
};
// The call variants camel-case their own fields ("bundleId").
template <>
struct Schema<app_event::CallDetected> {
    // Turns bundle_id into "bundleId" and leaves "app" as it is. The other field tables in this
    // header have single-word keys and so need no rule.
    static constexpr KeyRule keys = KeyRule::CamelCase;
    static constexpr auto fields = std::tuple{
        required("app", &app_event::CallDetected::app),
        required("bundle_id", &app_event::CallDetected::bundle_id),
    };
};
template <>
struct Schema<app_event::CallEnded> {
    // Must stay the same as CallDetected's rule, so that a listener can pair the start and end of
    // a call by the same "bundleId" key.
    static constexpr KeyRule keys = KeyRule::CamelCase;
    static constexpr auto fields = std::tuple{
        required("app", &app_event::CallEnded::app),
        required("bundle_id", &app_event::CallEnded::bundle_id),
    };
};

template <>
struct TaggedSchema<events::AppEvent> {
    static constexpr TypeInfo info{
        "AppEvent", "pellix_core::events", " Events published by services; the app layer forwards them to the UI."};
    // Lists the sixteen alternatives in the order of AppEvent's variant; keep the two in step when
    // adding or removing an event. The names are written out as strings, so renaming a C++ struct
    // does not change them.
    static constexpr auto variants = std::tuple{
        alternative<app_event::PermissionsChanged>("PermissionsChanged"),
        alternative<app_event::SettingsChanged>("SettingsChanged"),
        alternative<app_event::LibraryChanged>("LibraryChanged"),
        alternative<app_event::RecorderChanged>("RecorderChanged"),
        alternative<app_event::RecordingSaved>("RecordingSaved"),
        alternative<app_event::RecordingFailed>("RecordingFailed"),
        alternative<app_event::TranscriptionProgress>("TranscriptionProgress", " `progress` runs from 0 to 1."),
        alternative<app_event::TranscriptionFinished>("TranscriptionFinished"),
        alternative<app_event::TranscriptionFailed>("TranscriptionFailed"),
        alternative<app_event::TranslationFinished>("TranslationFinished"),
        alternative<app_event::TranslationFailed>("TranslationFailed"),
        alternative<app_event::ExportProgress>("ExportProgress", " `progress` runs from 0 to 1."),
        alternative<app_event::ExportFinished>("ExportFinished"),
        alternative<app_event::ExportFailed>("ExportFailed"),
        alternative<app_event::CallDetected>("CallDetected", " A call app (e.g. Slack) started using the microphone."),
        alternative<app_event::CallEnded>("CallEnded"),
    };
};

} // namespace pellix_core::json
