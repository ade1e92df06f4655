#pragma once

// The screen half of a capture session on X11: one grab thread with an X connection of its own
// reads the screen at a fixed rate and hands every frame to a sink.
//
// Frames are B,G,R,X pixels (PELLIX_PIX_BGRA, the fourth byte meaningless) of exactly the size
// asked for: a picture of another size (a window or a screen that changed size) is scaled to fit
// with its aspect kept and black bars. Each frame's presentation time is its grab time on the host
// clock (CLOCK_MONOTONIC nanoseconds, timescale 10^9).
//
// Threads: the sink and the stop notice run on the grab thread, one call at a time; neither may
// throw, wait long (stop() waits for them) or destroy the stream, and stop() called from them is
// refused. Once stop() has returned, neither is called again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::stream {

// A screen stream whose grab thread is not ready within its bound.
inline constexpr std::string_view screen_capture_did_not_respond = "the X server's screen capture did not respond";

using pellix_core::domain::TrackKind;

// A rectangle of the root window, in pixels: a display, or an area of one.
struct RootArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const RootArea&, const RootArea&) = default;
};

// One window by its X id, read through Composite: its own pixels, whatever covers it.
struct WindowContent {
    std::uint32_t window_id = 0;

    friend bool operator==(const WindowContent&, const WindowContent&) = default;
};

using ScreenSource = std::variant<RootArea, WindowContent>;

struct ScreenStreamSettings {
    ScreenSource source;
    // Every frame's size in pixels; the movie's, so even.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Frames a second; kept within 1 to 120 (0 becomes 1).
    std::uint32_t fps = 0;
    // Draw the pointer into the frames.
    bool shows_cursor = true;
};

inline constexpr std::uint32_t min_frame_rate = 1;
inline constexpr std::uint32_t max_frame_rate = 120;

// `fps` kept within min_frame_rate..max_frame_rate.
std::uint32_t clamp_frame_rate(std::uint32_t fps);

// Every frame, as TrackKind::Screen; the sample and its pixels are valid during the call only.
using ScreenFrameFn = std::function<void(TrackKind kind, const pellix_sample& sample)>;
// Told once why the stream ended by itself: the X connection was lost, or the window was closed.
using ScreenStopFn = std::function<void(std::string error_text)>;

class ScreenStream {
public:
    // Waits at most 10 seconds for the grab thread to be ready. Errors: the platform error
    // `screen_capture_did_not_respond` when it is not ready by then; not found "window {} (was
    // it closed?)" for a window that does not exist; a platform error when the X server cannot be
    // reached or lacks MIT-SHM, Composite or XFixes, or the picture format is not B,G,R,X; invalid
    // input for an empty size or an area wholly off the screen.
    [[nodiscard]] static pellix_core::Result<std::unique_ptr<ScreenStream>> start(
        const ScreenStreamSettings& settings, ScreenFrameFn on_frame, ScreenStopFn on_stop);

    // Stops the stream as stop() does; an error is only logged.
    ~ScreenStream();
    ScreenStream(const ScreenStream&) = delete;
    ScreenStream& operator=(const ScreenStream&) = delete;

    // Waits at most 10 seconds for the grab thread to end. When it does not end in time it is let
    // go: it keeps its own state alive, calls nothing any more and ends by itself, and the error is
    // the platform error "screen capture did not stop in time". Stopping again does nothing; a call
    // from the stream's own callback is refused with a platform error.
    [[nodiscard]] pellix_core::Result<void> stop();

    struct Shared;

private:
    ScreenStream(std::shared_ptr<Shared> shared, std::thread thread);

    // Also held by the grab thread, which may outlive the stream after a stop that timed out.
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace pellix_capture::stream
