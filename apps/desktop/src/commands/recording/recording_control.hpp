#pragma once

// The commands with which the pages start, count down to, cancel, pause, resume and stop a
// recording, and read the recorder's state. All run on the main thread and answer at once: the
// begin and the save run on threads of their own, and their outcomes reach the pages only as
// events. confirm_countdown is the router's own.
//
// Locks: "pending lock" only to put the waiting request in or out, never while a window moves or
// a thread starts. The recorder's status waits while a begin holds "recorder lock".

#include <array>
#include <expected>
#include <string_view>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "router/window_control.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::recording {

using error::CommandError;
using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::capture::RecordingRequest;
using router::WindowControl;

inline constexpr std::string_view countdown_label = "countdown";

// Refuses unless the recorder is idle, leaving every window as it was. Otherwise closes the
// capture bar; without a countdown in the settings it begins at once (a begin thread the system
// will not start is logged, shows main again and is answered as the platform error), else the
// request waits in `pending` (replacing one waiting) behind the countdown window, main hidden.
std::expected<void, CommandError> start_recording(WindowControl& windows, state::AppState& state, RecordingRequest request);
// Closes the countdown, drops a waiting request and shows main, whether or not one waited.
void cancel_countdown(WindowControl& windows, state::AppState& state);
// "invalid input: not recording" unless a recording runs or is paused.
std::expected<RecorderStatus, CommandError> pause_recording(state::AppState& state);
std::expected<RecorderStatus, CommandError> resume_recording(state::AppState& state);
// Starts the save on a thread of its own; also when nothing records, which that thread sees.
void stop_recording(state::AppState& state);
RecorderStatus recorder_status(state::AppState& state);

std::array<registry::AttachedHandler, 6> attached_recording_control_commands();

} // namespace pellix_desktop_lib::commands::recording
