#pragma once

// What a recording request asks of the desktop, worked out from one snapshot of it before anything
// starts: which pixels are grabbed, the movie's size and tracks, the audio and the pointer's frame.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "pellix_capture/stream/audio_stream.hpp"
#include "pellix_capture/stream/screen_stream.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/result.hpp"
#include "pellix_encoder/writer/settings.hpp"

namespace pellix_capture::session {

// A device source is recorded through the media module, never by the screen capture.
inline constexpr std::string_view devices_not_screen_captured = "devices are not captured with the X server's screen capture";

// Where the pointer is recorded, when it is recorded apart from the video (the cursor hidden).
struct CursorBounds {
    // Global points: a display's frame, or an area of it.
    targets::Frame frame;

    friend bool operator==(const CursorBounds&, const CursorBounds&) = default;
};
struct CursorWindow {
    // Followed wherever it moves.
    std::uint32_t window_id = 0;

    friend bool operator==(const CursorWindow&, const CursorWindow&) = default;
};
using CursorTarget = std::variant<CursorBounds, CursorWindow>;

struct CapturePlan {
    // None for audio only, which needs no pictures: the movie has no video track then.
    std::optional<stream::ScreenStreamSettings> screen;
    // The movie's video track, the same size and rate as the screen stream.
    std::optional<pellix_encoder::writer::VideoSettings> video;
    stream::AudioSources audio;
    // Only when the request hides the cursor and shows something.
    std::optional<CursorTarget> cursor_target;
};

// Whether desktop windows belong in the snapshot: only a display or area recording that hides the
// desktop icons needs them, to leave them out.
targets::DesktopWindows desktop_windows_for(const pellix_core::domain::capture::RecordingRequest& request);

// Errors: not found "display {}", "window {} (was it closed?)", "no display" (audio only on a
// desktop without displays); invalid input `devices_not_screen_captured` and the
// area's errors (clip_area). `capture_fps` is kept within 1 to 120. Desktop icons and this
// process's own windows and audio cannot be left out of an X11 grab: those requests are accepted
// and have no effect.
[[nodiscard]] pellix_core::Result<CapturePlan> plan_capture(const pellix_core::domain::capture::RecordingRequest& request,
    const targets::ShareableContent& content, std::uint32_t capture_fps);

// The plan of an audio-only request, made without a snapshot: its sound comes from the audio
// server alone, so it needs no X server.
CapturePlan plan_audio_capture(const pellix_core::domain::capture::RecordingRequest& request);

} // namespace pellix_capture::session
