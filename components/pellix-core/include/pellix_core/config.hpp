#pragma once

// The user's settings. The settings store keeps them in "settings.json" and hands out copies;
// every member has a default, and a small record given in part keeps the defaults of the members
// it leaves out. The readers check no range: the settings command does that before it saves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/domain/editor_style.hpp"
#include "pellix_core/domain/export.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::config {

// The preferred recording options; the back end itself reads only the frame rate, the countdown,
// echo removal and the two hiding options.
struct CaptureDefaults {
    // Frame rate of screen recordings.
    std::uint32_t fps = 60;
    bool record_system_audio = true;
    bool record_microphone = true;
    bool echo_cancellation = false;
    // Length of the countdown before a recording starts; 0 starts at once.
    std::uint32_t countdown_secs = 3;
    // Record the cursor separately (smooth cursor and auto-zoom in the editor).
    bool hide_cursor = true;
    // A camera identifier as the capture targets list it; absent records no camera.
    std::optional<std::string> camera;
    bool record_shortcuts = true;
    bool hide_desktop_icons = true;

    friend bool operator==(const CaptureDefaults&, const CaptureDefaults&) = default;
};

struct CallSettings {
    // Offer to record when any app starts a call.
    bool detect_slack_calls = true;
    bool consent_acknowledged = false;

    friend bool operator==(const CallSettings&, const CallSettings&) = default;
};

struct CaptionSettings {
    // Language tag used for transcription.
    std::string source_locale = "en-US";
    // Extra languages to translate captions into.
    std::vector<std::string> translate_to;
    // Transcribe every recording as soon as it is saved.
    bool auto_transcribe = true;

    friend bool operator==(const CaptionSettings&, const CaptionSettings&) = default;
};

struct UpdateSettings {
    // Download and install signed updates in the background; when off, still check and offer them.
    bool auto_install = true;

    friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

struct AppSettings {
    // Where bundles are written; absent means the default recordings folder.
    std::optional<std::filesystem::path> recordings_dir;
    CaptureDefaults capture;
    CallSettings calls;
    CaptionSettings captions;
    bool onboarding_complete = false;
    std::vector<domain::editor::StylePreset> style_presets;
    // Look applied to new recordings in the editor.
    std::optional<domain::editor::Style> default_style;
    // Last-used export options (the JSON key "export").
    domain::exporting::ExportSettings export_settings;
    // Text of the speaker notes window.
    std::string speaker_notes;
    UpdateSettings updates;

    // Every key of every record, absent values as null: compact for replies, pretty for the file.
    // Fails only for a recordings folder that is not UTF-8.
    Result<std::string> serialize(json::Layout layout = json::Layout::Compact) const;
    // From JSON text (the settings file).
    static Result<AppSettings> deserialize(std::string_view text);
    // From a parsed value (the settings command's argument).
    static Result<AppSettings> from_value(const json::Node& value);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace pellix_core::config
