#pragma once

// Starting the begin of a recording off the calling thread, which is usually the one that owns
// the windows and must not wait the seconds a capture takes to start.

#include "flow/app_handle.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::flow {

// Runs `begin_recording(app, request)` on a new detached thread ("pellix-begin") and returns at
// once; `app` must outlive it. A thread the system will not start is a platform error, and then
// nothing was begun.
[[nodiscard]] pellix_core::Result<void> spawn_begin_recording(
    AppHandle& app, pellix_core::domain::capture::RecordingRequest request);

} // namespace pellix_desktop_lib::flow
