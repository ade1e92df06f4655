#pragma once

// Stops a session and finishes "recording.mov" as the recorder does: the streams first, then the
// writer taken from the pipeline and ended at the stop time.

#include <cstdint>
#include <optional>

#include "pellix_capture/session/capture_session.hpp"
#include "pellix_core/time/host_clock.hpp"

namespace pellix_capture::session::testing {

inline pellix_core::Result<pellix_encoder::writer::WrittenTracks> finish(CaptureSession& session)
{
    const std::int64_t stop_ns = pellix_core::time::host_time_ns();
    PELLIX_TRY(session.stop());
    auto locked = session.pipeline()->lock();
    locked.stop_intake();
    const std::optional<std::int64_t> end_ns = locked.end_time(stop_ns);
    auto writer = locked.take_screen_writer();
    if (!end_ns || !writer)
        return std::unexpected(pellix_core::CoreError::platform("nothing was captured"));
    return writer->finish(*end_ns);
}

} // namespace pellix_capture::session::testing
