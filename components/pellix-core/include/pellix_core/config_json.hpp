/*
 * Binds the five settings records to their JSON keys, and gives the texts that describe them,
 * through specialisations of `Schema`. Each one holds the type's name and module, a tuple pairing
 * a key with a pointer to member, and a flag that lets absent keys fall back to the record's
 * default. `AppSettings` comes last and nests the other four, so their tables shape its JSON too.
 * The keys are the stored form of the settings: renaming one means that a file saved earlier no
 * longer sets that member.
 */
#pragma once

// JSON forms and descriptions of the settings records. All five take every missing member from
// their own default.

#include "pellix_core/config.hpp"
#include "pellix_core/domain/editor_style_json.hpp"
#include "pellix_core/domain/export_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

// Shared by all five records; described types are registered as "module::Name", for example
// "pellix_core::config::AppSettings".
inline constexpr std::string_view settings_module = "pellix_core::config";

template <>
struct Schema<config::CaptureDefaults> {
    using CaptureDefaults = config::CaptureDefaults;
    static constexpr TypeInfo info{"CaptureDefaults", settings_module};
    // `optional` goes with the std::optional member `camera`, which may be null; the plain members
    // use `required`. That does not make their keys mandatory, because `container_default` below
    // fills the gaps: {"fps":30} reads as 30 frames with `countdown_secs` still 3. Description
    // texts start with a blank, as doc comment lines do.
    static constexpr auto fields = std::tuple{
        required("fps", &CaptureDefaults::fps),
        required("record_system_audio", &CaptureDefaults::record_system_audio),
        required("record_microphone", &CaptureDefaults::record_microphone),
        required("echo_cancellation", &CaptureDefaults::echo_cancellation),
        required("countdown_secs", &CaptureDefaults::countdown_secs),
        required("hide_cursor", &CaptureDefaults::hide_cursor,
            " Record the cursor separately (smooth cursor and auto-zoom in the editor)."),
        optional("camera", &CaptureDefaults::camera, " Camera for the webcam overlay; `None` records no camera."),
        required(
            "record_shortcuts", &CaptureDefaults::record_shortcuts, " Record keyboard shortcuts for the keys overlay."),
        required("hide_desktop_icons", &CaptureDefaults::hide_desktop_icons,
            " Leave desktop icons out of display and area recordings."),
    };
    static constexpr bool container_default = true;
};

template <>
struct Schema<config::CallSettings> {
    using CallSettings = config::CallSettings;
    static constexpr TypeInfo info{"CallSettings", settings_module};
    // Neither key has to be present: {} reads as detection on and consent not acknowledged, the
    // defaults of the struct.
    static constexpr auto fields = std::tuple{
        required("detect_slack_calls", &CallSettings::detect_slack_calls,
            " Offer to record when any app starts a call (named for Slack, the first app supported)."),
        required("consent_acknowledged", &CallSettings::consent_acknowledged,
            " The user acknowledged that recording calls may require everyone's consent."),
    };
    static constexpr bool container_default = true;
};

template <>
struct Schema<config::CaptionSettings> {
    using CaptionSettings = config::CaptionSettings;
    static constexpr TypeInfo info{"CaptionSettings", settings_module};
    static constexpr auto fields = std::tuple{
        required(
            "source_locale", &CaptionSettings::source_locale, " BCP-47 locale used for transcription, e.g. `en-US`."),
        required("translate_to", &CaptionSettings::translate_to,
            " Extra languages to translate captions into, e.g. `[\"hi\", \"es\"]`."),
        required("auto_transcribe", &CaptionSettings::auto_transcribe,
            " Transcribe every recording as soon as it is saved."),
    };
    // With this set, {"translate_to":["hi"]} keeps "en-US" as the source and leaves automatic
    // transcription on.
    static constexpr bool container_default = true;
};

template <>
struct Schema<config::UpdateSettings> {
    using UpdateSettings = config::UpdateSettings;
    static constexpr TypeInfo info{"UpdateSettings", settings_module};
    // The two literals join into one text of two lines; the \n ends the first, and each line keeps
    // its own leading blank.
    static constexpr auto fields = std::tuple{
        required("auto_install", &UpdateSettings::auto_install,
            " Download and install signed updates in the background. When off,\n"
            " Pellix still checks and offers them."),
    };
    static constexpr bool container_default = true;
};

// Stays below the four records it contains, since a specialisation must be declared before a use
// that would otherwise instantiate the general template.
template <>
struct Schema<config::AppSettings> {
    using AppSettings = config::AppSettings;
    static constexpr TypeInfo info{
        "AppSettings", settings_module, " User-editable settings, persisted as JSON by `pellix-storage`."};
    // The key "export" differs from its member `export_settings` because `export` is a C++
    // keyword. Defaults apply level by level: {"capture":{"fps":30}} changes the frame rate, while
    // the other capture options and the other sections keep theirs.
    static constexpr auto fields = std::tuple{
        optional("recordings_dir", &AppSettings::recordings_dir,
            " Where `.pellix` bundles are written. Defaults to `~/Videos/Pellix`."),
        required("capture", &AppSettings::capture),
        required("calls", &AppSettings::calls),
        required("captions", &AppSettings::captions),
        required("onboarding_complete", &AppSettings::onboarding_complete),
        required("style_presets", &AppSettings::style_presets, " Saved editor looks."),
        optional("default_style", &AppSettings::default_style, " Look applied to new recordings in the editor."),
        required("export", &AppSettings::export_settings, " Last-used export options."),
        required("speaker_notes", &AppSettings::speaker_notes, " Text of the speaker notes window."),
        required("updates", &AppSettings::updates),
    };
    // An empty object therefore reads as a default-constructed `AppSettings`, with no recordings
    // folder and onboarding not complete. A new member needs a default in the struct that suits
    // files saved before it existed.
    static constexpr bool container_default = true;
};

} // namespace pellix_core::json
