/*
 * Maps the recording request and the recorder's status to JSON through compile-time tables that
 * pair each key with a member pointer. The wrapper around a pair, `required`, `optional` or
 * `defaulted`, settles whether the key may be absent. The status table relies on the enum table
 * above it for the names of the recorder's state.
 */
#pragma once

#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/domain/recording_json.hpp"

namespace pellix_core::json {

template <>
struct Schema<domain::capture::RecordingRequest> {
    using RecordingRequest = domain::capture::RecordingRequest;
    static constexpr TypeInfo info{"RecordingRequest", "pellix_core::domain::capture", " Everything needed to start a recording."};
    // `defaulted` members keep the struct's initial value when their key is absent, so a request
    // that ends after `microphone` still reads, with the cursor left in the video and no camera.
    // `source` and the two audio flags have to be given.
    static constexpr auto fields = std::tuple{
        required("source", &RecordingRequest::source, " `CaptureSource::None` records audio only (a call)."),
        required("system_audio", &RecordingRequest::system_audio),
        required("microphone", &RecordingRequest::microphone),
        optional("audio_app", &RecordingRequest::audio_app,
            " Record only this app's audio (bundle id). `None` records all apps."),
        optional("title", &RecordingRequest::title),
        defaulted("hide_cursor", &RecordingRequest::hide_cursor,
            " Leave the cursor out of the video and record its movement separately,\n"
            " so the editor can redraw it smoothly and zoom to clicks."),
        defaulted("camera", &RecordingRequest::camera,
            " Camera to record alongside the screen (device id), for the webcam overlay."),
        defaulted("record_shortcuts", &RecordingRequest::record_shortcuts,
            " Record Super/Ctrl/Alt shortcuts for the on-screen keys overlay (needs Input Monitoring)."),
        defaulted("hide_desktop_icons", &RecordingRequest::hide_desktop_icons,
            " Leave the file manager's desktop icons out of display and area recordings."),
    };
};

template <>
struct EnumSchema<domain::capture::RecorderState> {
    using RecorderState = domain::capture::RecorderState;
    static constexpr TypeInfo info{"RecorderState", "pellix_core::domain::capture"};
    // A new enumerator needs its own entry here, because nothing in this array ties its length to
    // the enum.
    static constexpr std::array variants{
        enum_variant(RecorderState::Idle, "Idle"),
        enum_variant(RecorderState::Recording, "Recording"),
        enum_variant(RecorderState::Paused, "Paused"),
        enum_variant(RecorderState::Finishing, "Finishing"),
    };
};

template <>
struct Schema<domain::capture::RecorderStatus> {
    using RecorderStatus = domain::capture::RecorderStatus;
    static constexpr TypeInfo info{"RecorderStatus", "pellix_core::domain::capture"};
    // Keep the entries in the struct's order, which `RecorderStatus::serialize` promises for its
    // text. With 10 s recorded, a 5 s pause and 3 s more, `elapsed_ms` is 13000.
    static constexpr auto fields = std::tuple{
        required("state", &RecorderStatus::state),
        optional("recording_id", &RecorderStatus::recording_id),
        optional("kind", &RecorderStatus::kind),
        required("elapsed_ms", &RecorderStatus::elapsed_ms, " Recorded time so far, excluding pauses."),
    };
};

} // namespace pellix_core::json
