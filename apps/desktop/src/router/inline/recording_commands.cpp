// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "flow/spawn_begin_recording.hpp"
#include "pellix_core/events/app_event.hpp"
#include "pellix_core/log/log.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {

std::vector<std::string> take_recovered_recordings(state::AppState& state) { return state.take_recovered_recordings(); }

void confirm_countdown(WindowControl& windows, state::AppState& state)
{
    // First, so that the countdown is gone before the capture begins.
    windows.close_window("countdown");
    auto request = state.pending.take();
    if (!request)
        return;
    auto started = flow::spawn_begin_recording(state.flow, std::move(*request));
    if (started)
        return;
    // The main window was hidden for the countdown; the failure is shown where a begin's would be.
    pellix_core::log::error("pellix_desktop_lib::router", "could not start recording", {{"err", started.error().display()}});
    state.events.publish(pellix_core::events::AppEvent(pellix_core::events::app_event::RecordingFailed{started.error().display()}));
    windows.show_main_window();
}

} // namespace pellix_desktop_lib::router::inline_commands
