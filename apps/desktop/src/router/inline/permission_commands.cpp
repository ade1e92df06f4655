// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "pellix_core/events/app_event.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {

std::expected<PermissionState, CommandError> request_permission(state::AppState& state, PermissionKind kind)
{
    auto answered = state.permissions->request(kind);
    if (!answered)
        return std::unexpected(error::command_error_from_core(answered.error()));
    // Before the answer, so that a page refreshing on the event never sees the old state after it.
    state.events.publish(pellix_core::events::AppEvent(pellix_core::events::app_event::PermissionsChanged{}));
    return *answered;
}

bool open_permission_settings(state::AppState& state, PermissionKind kind) { return state.permissions->open_settings(kind); }

} // namespace pellix_desktop_lib::router::inline_commands
