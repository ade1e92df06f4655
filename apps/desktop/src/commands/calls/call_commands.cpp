// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "calls/call_prompt.hpp"
#include "commands/calls/call_commands.hpp"
#include "commands/calls/call_request.hpp"
#include "commands/registry/commands.hpp"
#include "flow/recording_title.hpp"
#include "flow/spawn_begin_recording.hpp"
#include "pellix_capture/targets/capture_targets.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::commands::calls {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::RecorderState;

// The display a "screen" call records, or the reason there is none.
Result<std::optional<DisplayInfo>> display_for(const state::AppState& state, CallRecordingMode mode)
{
    // Other modes need no display, so they never ask for the capture targets and cannot fail on
    // them.
    if (mode != CallRecordingMode::Screen)
        return std::nullopt;
    const auto targets = PELLIX_TRY(pellix_capture::targets::capture_targets(state.flow.bridge));
    auto display = call_display(targets.displays);
    if (!display)
        return std::unexpected(CoreError::not_found("no display to record"));
    return display;
}

// Runs on a pool thread. The steps that can refuse come first, then the prompt is closed, the call
// is stored and the begin thread is started.
Result<void> begin_call_recording(
    state::AppState& state, router::WindowControl& windows, const std::string& bundle_id, CallRecordingMode mode)
{
    // Asked before the capture targets, so a busy recorder is refused without a call to the
    // bridge.
    if (state.recorder->status().state != RecorderState::Idle)
        return std::unexpected(CoreError::invalid_input("a recording is already in progress"));
    const auto display = PELLIX_TRY(display_for(state, mode));
    // The call may have ended since the page listed it. That is no refusal: the name falls back to
    // "Call" and the recording goes on.
    const std::string title = call_title(name_in_calls(state.call_monitor->active_calls(), bundle_id), flow::local_time_now());
    RecordingRequest request = call_request(mode, display, title, state.settings->get().capture);

    // Keep each step that can refuse above this line, or a refused request would cost the user the
    // prompt.
    windows.close_window(std::string(pellix_desktop_lib::calls::call_prompt_label));
    // Stored before the begin thread exists, so nothing that thread does can find the call still
    // unset.
    state.current_call().set(bundle_id);
    auto started = flow::spawn_begin_recording(state.flow, std::move(request));
    if (!started) {
        pellix_core::log::error("pellix_desktop_lib::commands::calls", "could not start recording",
            {{"err", started.error().display()}});
        // Without this the call would stay marked as being recorded although no recording was
        // begun.
        state.current_call().clear();
    }
    return started;
}

} // namespace

std::vector<ActiveCall> active_calls(state::AppState& state)
{
    std::vector<ActiveCall> calls;
    // The monitor's order is kept, and its `name` becomes `app` here.
    for (auto& call : state.call_monitor->active_calls())
        calls.push_back({std::move(call.name), std::move(call.bundle_id)});
    return calls;
}

// The bundle identifier is moved into the task because the caller's string is gone by the time a
// pool thread runs it.
frame::Deferred<RecordCallAnswer> record_call(state::AppState& state, router::WindowControl& windows,
    const frame::BlockingPool& pool, std::string bundle_id, CallRecordingMode mode)
{
    // The state and the windows live as long as the process.
    return frame::run_on_blocking_pool(pool, registry::cmd::record_call::name,
        [state = &state, windows = &windows, bundle_id = std::move(bundle_id), mode] {
            return begin_call_recording(*state, *windows, bundle_id, mode);
        });
}

} // namespace pellix_desktop_lib::commands::calls
