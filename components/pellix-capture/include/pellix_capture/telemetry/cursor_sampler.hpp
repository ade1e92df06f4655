#pragma once

// The cursor sampler: the thread "pellix-cursor" reads the pointer about 120 times a second and
// writes "cursor.jsonl" while a recording runs with the system cursor left out of the video.
// A line reaches the file at most 100 ms after it was taken, so a crash loses at most that much.
// While no input arrives the thread wakes ten times a second only: a pointer moved by a warp
// (which reports no input) is then seen within 100 ms.
//
// Threads: the sampler thread alone writes the file and uses its own X connection. It reads the
// recording clock (which takes the pipeline lock for a moment) and asks for the cursor kind at most
// every 100 ms. stop() is called by the recorder, holding no pipeline lock; the sampler takes none
// of the recorder's locks.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::telemetry {

// A fixed area in global points: a display's frame, or the chosen rectangle of an area recording.
struct CursorRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const CursorRect&, const CursorRect&) = default;
};
// A window followed while it moves and resizes: its bounds are read again every 100 ms. A window
// that goes away keeps its last known bounds; one never found gives no lines.
struct CursorWindow {
    std::uint32_t window_id = 0;

    friend bool operator==(const CursorWindow&, const CursorWindow&) = default;
};
using CursorTarget = std::variant<CursorRect, CursorWindow>;

// The media module's cursor-kind index (0 to 8, anything else for a shape it does not know); for a
// recording `[&api] { return pellix_macos_bridge::ffi::cursor_kind(api); }`. Called on the sampler
// thread. An empty function leaves every line at "arrow".
using CursorKindFn = std::function<std::int32_t()>;

namespace detail {
struct CursorSamplerState;
}

class CursorSampler {
public:
    CursorSampler(CursorSampler&& other) noexcept = default;
    CursorSampler& operator=(CursorSampler&&) = delete;
    CursorSampler(const CursorSampler&) = delete;
    CursorSampler& operator=(const CursorSampler&) = delete;
    // Stops a sampler still running; its answer is lost then.
    ~CursorSampler();

    // Ends sampling within 100 ms, waits for the thread, and tells whether the file took at
    // least one line (the recording then has cursor data). A failed last flush or close is logged
    // as a warning. Calling it again gives the same answer.
    bool stop();

private:
    friend pellix_core::Result<CursorSampler> start_cursor_sampler(const std::filesystem::path&, const CursorTarget&,
        std::shared_ptr<const pipeline::CapturePipeline>, CursorKindFn);

    CursorSampler(std::shared_ptr<detail::CursorSamplerState> state, std::thread thread);

    std::shared_ptr<detail::CursorSamplerState> m_state;
    std::thread m_thread;
};

// Creates (or truncates) the file at `path`, connects to the X server of DISPLAY and starts the
// thread. Lines carry the recording clock of `pipeline`: none are written before its session
// started, while it is paused, or for the stretch of a pause, and their times continue after a
// pause where it began. Errors: the I/O error of creating the file or starting the thread, or a
// platform error when the X server cannot be reached (the file is not created then).
[[nodiscard]] pellix_core::Result<CursorSampler> start_cursor_sampler(const std::filesystem::path& path,
    const CursorTarget& target, std::shared_ptr<const pipeline::CapturePipeline> pipeline, CursorKindFn cursor_kind);

} // namespace pellix_capture::telemetry
