#pragma once

// What a recording captures, and how the recorder stands.

#include <cstdint>
#include <optional>
#include <string>

#include "pellix_core/domain/audio_tracks.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::domain::capture {

// Everything needed to start a recording.
struct RecordingRequest {
    // `CaptureSource::None` records audio only (a call).
    recording::CaptureSource source;
    bool system_audio = false;
    bool microphone = false;
    // Record only this app's audio (bundle id). `None` records all apps.
    std::optional<std::string> audio_app;
    // When absent, the recording flow chooses a title.
    std::optional<std::string> title;
    // Leave the cursor out of the video and record its movement separately,
    // so the editor can redraw it smoothly and zoom to clicks.
    bool hide_cursor = false;
    // Camera to record alongside the screen (device id), for the webcam overlay.
    std::optional<std::string> camera;
    // Record modifier shortcuts for the on-screen keys overlay.
    bool record_shortcuts = false;
    // Leave the desktop icons out of display and area recordings.
    bool hide_desktop_icons = false;

    // From JSON text (the in-progress marker).
    static Result<RecordingRequest> deserialize(std::string_view text);
    // From an already parsed value (command arguments).
    static Result<RecordingRequest> from_value(const json::Node& value);
    // A value tree, keys in byte order (the marker and the project file).
    Result<json::Node> to_value() const;

    AudioTracks audio() const { return {system_audio, microphone}; }

    friend bool operator==(const RecordingRequest&, const RecordingRequest&) = default;
};

enum class RecorderState { Idle, Recording, Paused, Finishing };

struct RecorderStatus {
    RecorderState state = RecorderState::Idle;
    std::optional<recording::RecordingId> recording_id;
    std::optional<recording::RecordingKind> kind;
    // Recorded time so far, excluding pauses.
    std::uint32_t elapsed_ms = 0;

    // Compact text in declaration order; cannot fail for a well-formed status.
    std::string serialize() const;

    friend bool operator==(const RecorderStatus&, const RecorderStatus&) = default;
};

} // namespace pellix_core::domain::capture
