#pragma once

// What the back end hands the editor: the state to open a recording with, and the motion of every
// preview frame. Written only, never read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/recording.hpp"

namespace pellix_core::json {
class TextOutput;
}

namespace pellix_core::domain::editor {

struct CursorSample {
    double x = 0;
    double y = 0;
    // Multiplies `CursorStyle::size`; dips while the button is held.
    double scale = 1;
    double opacity = 1;
    // Cursor shape: "arrow", "ibeam", "pointer", …
    std::string kind;
    friend bool operator==(const CursorSample&, const CursorSample&) = default;
};

// Expanding ring where a click happened; `progress` runs 0 → 1.
struct Ripple {
    double x = 0;
    double y = 0;
    double progress = 0;
    friend bool operator==(const Ripple&, const Ripple&) = default;
};

struct KeySample {
    std::string text;
    double opacity = 1;
    friend bool operator==(const KeySample&, const KeySample&) = default;
};

// Motion for one preview frame, computed in the back end so that preview and export agree.
struct FrameSample {
    // Source time in ms.
    std::uint32_t t = 0;
    double zoom = 1;
    // Centre of the visible part of the frame (0–1).
    double focus_x = 0.5;
    double focus_y = 0.5;
    std::optional<CursorSample> cursor;
    std::vector<Ripple> ripples;
    // Keyboard shortcut being shown, if any.
    std::optional<KeySample> keys;
    // Webcam size multiplier (shrinks while zoomed in).
    double camera_scale = 1;
    // 0 = the camera's own corner, 1 = the mirrored corner; in between while it slides.
    double camera_flip = 0;
    // Centre of the camera crop in the webcam picture (0–1).
    double face_x = 0.5;
    double face_y = 0.5;
    // Loupe magnification (1 = no loupe) and where it looks (0–1).
    double loupe = 1;
    double loupe_x = 0.5;
    double loupe_y = 0.5;
    friend bool operator==(const FrameSample&, const FrameSample&) = default;
};

struct PreviewPlan {
    // The spacing of `frames` in milliseconds.
    std::uint32_t interval_ms = 0;
    std::vector<FrameSample> frames;

    // The entry for source time `t_ms`, ⌊t / interval⌋ clamped to the last entry; none when there
    // are no frames. A zero interval is taken as 1 ms rather than divided by.
    std::optional<std::size_t> frame_index(std::uint32_t t_ms) const;

    Result<std::string> serialize() const;
    // The same text streamed to `output`: a long recording's plan is tens of megabytes of text.
    Result<void> serialize_to(json::TextOutput& output) const;
    friend bool operator==(const PreviewPlan&, const PreviewPlan&) = default;
};

enum class AudioTrackKind { System, Microphone };

// What the editor needs to open a recording.
struct EditorState {
    recording::RecordingMeta recording;
    EditorProject project;
    // The cursor was recorded separately, so smooth cursor and auto-zoom work.
    bool has_cursor = false;
    bool has_webcam = false;
    // The background-removed camera video has been made.
    bool has_camera_cutout = false;
    bool has_keys = false;
    // Audio tracks of `recording.mov` in order, so the preview can mute each.
    std::vector<AudioTrackKind> audio_tracks;
    // Source times (ms) of the recorded clicks, for click sounds in the preview.
    std::vector<std::uint32_t> clicks;

    Result<std::string> serialize() const;
    friend bool operator==(const EditorState&, const EditorState&) = default;
};

} // namespace pellix_core::domain::editor
