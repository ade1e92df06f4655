#pragma once

// The glue between the user's request and the capture: beginning a recording and finishing it.
// Each entry point runs on a thread of its own and blocks for long (a start up to about 30
// seconds, a finish for the whole save); neither may run on the thread that owns the windows.
// Outcomes reach the interface as events on the application's bus and through the main window.
//
// Locks: a start holds "recorder lock" for its whole set-up, so a second start waits and is then
// refused, and status queries, pauses and stops wait until it is over; inside it the pipeline
// lock is taken only by the capture parts themselves. "call lock" is taken alone.

#include <string_view>

#include "flow/app_handle.hpp"
#include "pellix_core/domain/capture_request.hpp"

namespace pellix_desktop_lib::flow {

inline constexpr std::string_view log_target = "pellix_desktop_lib::flow";

// Hides the main window and starts recording `request` into a new bundle folder. On success the
// recorder is active and has published RecorderChanged; the main window stays hidden. On failure
// (already recording, a folder or the capture that cannot start) nothing of the new bundle is
// left, the call being recorded is forgotten unless another recording runs, RecordingFailed
// carries the error's display text, and the main window comes back. Parts
// that are optional (camera, separate cursor, shortcuts) that cannot start are logged as warnings
// and left out.
void begin_recording(AppHandle& app, const pellix_core::domain::capture::RecordingRequest& request);

// Stops and saves the running recording (the recorder publishes the outcome), forgets the call
// being recorded, whatever the outcome, and shows the main window.
void finish_recording(AppHandle& app);

} // namespace pellix_desktop_lib::flow
