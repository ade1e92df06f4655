#pragma once

// What services publish instead of calling the interface: the shell forwards every event to the
// web interface. Events are plain copyable values.

#include <string>
#include <variant>

#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::events {

using domain::recording::RecordingId;

namespace app_event {

struct PermissionsChanged {
    friend bool operator==(const PermissionsChanged&, const PermissionsChanged&) = default;
};
struct SettingsChanged {
    friend bool operator==(const SettingsChanged&, const SettingsChanged&) = default;
};
struct LibraryChanged {
    friend bool operator==(const LibraryChanged&, const LibraryChanged&) = default;
};
struct RecorderChanged {
    domain::capture::RecorderStatus status;
    friend bool operator==(const RecorderChanged&, const RecorderChanged&) = default;
};
struct RecordingSaved {
    RecordingId id;
    friend bool operator==(const RecordingSaved&, const RecordingSaved&) = default;
};
// A `message` is always the display text of the failure.
struct RecordingFailed {
    std::string message;
    friend bool operator==(const RecordingFailed&, const RecordingFailed&) = default;
};
// `progress` runs from 0 to 1.
struct TranscriptionProgress {
    RecordingId id;
    float progress = 0;
    friend bool operator==(const TranscriptionProgress&, const TranscriptionProgress&) = default;
};
struct TranscriptionFinished {
    RecordingId id;
    friend bool operator==(const TranscriptionFinished&, const TranscriptionFinished&) = default;
};
struct TranscriptionFailed {
    RecordingId id;
    std::string message;
    friend bool operator==(const TranscriptionFailed&, const TranscriptionFailed&) = default;
};
struct TranslationFinished {
    RecordingId id;
    std::string language;
    friend bool operator==(const TranslationFinished&, const TranslationFinished&) = default;
};
struct TranslationFailed {
    RecordingId id;
    std::string language;
    std::string message;
    friend bool operator==(const TranslationFailed&, const TranslationFailed&) = default;
};
// `progress` runs from 0 to 1.
struct ExportProgress {
    RecordingId id;
    float progress = 0;
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};
struct ExportFinished {
    RecordingId id;
    // The written file.
    std::string path;
    friend bool operator==(const ExportFinished&, const ExportFinished&) = default;
};
struct ExportFailed {
    RecordingId id;
    std::string message;
    friend bool operator==(const ExportFailed&, const ExportFailed&) = default;
};
// A call app (e.g. Slack) started using the microphone.
struct CallDetected {
    std::string app;
    std::string bundle_id;
    friend bool operator==(const CallDetected&, const CallDetected&) = default;
};
struct CallEnded {
    std::string app;
    std::string bundle_id;
    friend bool operator==(const CallEnded&, const CallEnded&) = default;
};

} // namespace app_event

// Events published by services; the app layer forwards them to the UI.
struct AppEvent
    : std::variant<app_event::PermissionsChanged, app_event::SettingsChanged, app_event::LibraryChanged,
          app_event::RecorderChanged, app_event::RecordingSaved, app_event::RecordingFailed,
          app_event::TranscriptionProgress, app_event::TranscriptionFinished, app_event::TranscriptionFailed,
          app_event::TranslationFinished, app_event::TranslationFailed, app_event::ExportProgress,
          app_event::ExportFinished, app_event::ExportFailed, app_event::CallDetected, app_event::CallEnded> {
    using variant::variant;

    // Compact text, "type" first. Fails only for text that is not UTF-8.
    Result<std::string> serialize() const;
};

} // namespace pellix_core::events
