#pragma once

// The calls in progress, and recording one of them. record_call builds the whole request itself
// and begins it as a confirmed countdown would, without a countdown; whether the recording really
// starts is told by the recorder's events.
//
// Locks: "call lock" only while the call being recorded is replaced; the call monitor's and the
// recorder's own locks inside their queries.

#include <array>
#include <expected>
#include <string>
#include <vector>

#include "calls/call_recording_mode.hpp"
#include "commands/calls/active_call.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "router/window_control.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::calls {

using error::CommandError;
using RecordCallAnswer = std::expected<void, CommandError>;

// A snapshot of the call monitor, by app name.
std::vector<ActiveCall> active_calls(state::AppState& state);

// On the blocking pool. Refused with "invalid input: a recording is already in progress" unless
// the recorder is idle, and in "screen" mode with the capture targets' error or "not found: no
// display to record"; each refusal before the call prompt is closed or the call stored. Then
// closes "call-prompt", makes `bundle_id` the call being recorded and starts the begin thread.
// A begin thread that cannot start forgets the call again and answers its platform error.
frame::Deferred<RecordCallAnswer> record_call(state::AppState& state, router::WindowControl& windows,
    const frame::BlockingPool& pool, std::string bundle_id, pellix_desktop_lib::calls::CallRecordingMode mode);

std::array<registry::AttachedHandler, 2> attached_call_commands();

} // namespace pellix_desktop_lib::commands::calls
