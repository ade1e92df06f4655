// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/system/system_commands.hpp"
#include "pellix_core/events/app_event.hpp"

namespace pellix_desktop_lib::commands::system {
namespace {

// Only the frame rate and the countdown are the command's to check; the store refuses what the
// file could not hold safely, and the export checks its own options when an export starts.
pellix_core::Result<void> check_capture(const pellix_core::config::CaptureDefaults& capture)
{
    if (capture.fps < lowest_fps || capture.fps > highest_fps)
        return std::unexpected(pellix_core::CoreError::invalid_input("fps must be between 15 and 120"));
    if (capture.countdown_secs > longest_countdown_secs)
        return std::unexpected(pellix_core::CoreError::invalid_input("countdown must be 10 seconds or less"));
    return {};
}

} // namespace

AppSettings get_settings(state::AppState& state) { return state.settings->get(); }

std::expected<AppSettings, CommandError> update_settings(state::AppState& state, AppSettings settings)
{
    if (auto checked = check_capture(settings.capture); !checked)
        return std::unexpected(error::command_error_from_core(checked.error()));
    auto saved = state.settings->save(std::move(settings));
    if (!saved)
        return std::unexpected(error::command_error_from_core(saved.error()));
    state.events.publish(pellix_core::events::AppEvent(pellix_core::events::app_event::SettingsChanged{}));
    return std::move(*saved);
}

} // namespace pellix_desktop_lib::commands::system
