// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/recording/recording_control.hpp"

#include <utility>

#include "flow/capture_bar_windows.hpp"
#include "flow/recording_toggle.hpp"
#include "flow/spawn_begin_recording.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::commands::recording {
namespace {

using pellix_core::domain::capture::RecorderState;

constexpr std::string_view log_target = "pellix_desktop_lib::commands::recording";

// 220 × 220 points, centred, above everything, without a frame; the page draws the numbers.
windows::WindowAttributes countdown_attributes()
{
    windows::WindowAttributes attributes;
    attributes.width = 220;
    attributes.height = 220;
    attributes.decorated = false;
    attributes.resizable = false;
    attributes.transparent = true;
    attributes.keep_above = true;
    attributes.centred = true;
    return attributes;
}

CommandError core_error(const pellix_core::CoreError& error) { return error::command_error_from_core(error); }

} // namespace

std::expected<void, CommandError> start_recording(WindowControl& windows, state::AppState& state, RecordingRequest request)
{
    // Comes before any window is touched. Anything but Idle is refused, so a paused recording
    // counts as in progress too.
    if (state.recorder->status().state != RecorderState::Idle)
        return std::unexpected(core_error(pellix_core::CoreError::invalid_input("a recording is already in progress")));
    // Closed before the settings are read, so the bar is gone whether the recording begins at once
    // or after a countdown.
    windows.close_window(std::string(flow::capture_bar_label));
    // Zero means no countdown. With 3, for example, the request is stored and the countdown window
    // opened instead; the number itself is not handed to that window here.
    if (state.settings->get().capture.countdown_secs == 0) {
        // Success says only that the thread was started, not that the recording has begun.
        auto started = flow::spawn_begin_recording(state.flow, std::move(request));
        if (started)
            return {};
        // The capture bar that asked is gone already; main comes back so the user sees the error.
        pellix_core::log::error(log_target, "could not start recording", {{"err", started.error().display()}});
        windows.show_main_window();
        return std::unexpected(core_error(started.error()));
    }
    // Stored before the countdown window exists, so its page cannot finish before there is a
    // request to begin. The request is moved away here and must not be used below.
    state.pending.set(std::move(request));
    windows.hide_main_window();
    // A countdown left over from an earlier start is closed first, so that the new window can take
    // the same label.
    windows.close_window(std::string(countdown_label));
    windows.create_window(std::string(countdown_label), "index.html#/countdown", countdown_attributes(), std::nullopt);
    return {};
}

void cancel_countdown(WindowControl& windows, state::AppState& state)
{
    // The recorder is not touched: this withdraws a request that still waits and does not stop a
    // recording that has already begun.
    windows.close_window(std::string(countdown_label));
    state.pending.clear();
    windows.show_main_window();
}

std::expected<RecorderStatus, CommandError> pause_recording(state::AppState& state)
{
    // Whether a pause is possible is left to the recorder, with no check of the state here. Its
    // new status is the answer, so the page need not ask for it separately.
    auto paused = state.recorder->pause();
    if (!paused)
        return std::unexpected(core_error(paused.error()));
    return *paused;
}

std::expected<RecorderStatus, CommandError> resume_recording(state::AppState& state)
{
    // Mirrors pause_recording: the recorder decides, and its refusal is converted to a
    // CommandError.
    auto resumed = state.recorder->resume();
    if (!resumed)
        return std::unexpected(core_error(resumed.error()));
    return *resumed;
}

// Unlike start_recording, this does not look at the recorder's state first; the call is the same
// whether it is recording, paused or idle.
void stop_recording(state::AppState& state) { flow::spawn_stop_recording(state.flow); }

RecorderStatus recorder_status(state::AppState& state) { return state.recorder->status(); }

} // namespace pellix_desktop_lib::commands::recording
