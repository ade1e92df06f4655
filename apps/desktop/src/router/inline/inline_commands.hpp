#pragma once

// The nine commands the router carries out itself, as handlers of their declarations: short,
// run on the main thread, each answering once. `attach_inline_commands` attaches them, and the
// router's start of the three tasks it launches directly is the table's Runs::RouterAsync.
//
// Locks: "pending lock" and "recovered lock", each alone and only for a take; no window or thread
// is started under either.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_emitter.hpp"
#include "commands/system/app_info.hpp"
#include "commands/system/feedback_url.hpp"
#include "error/command_error.hpp"
#include "events/ui_events.hpp"
#include "pellix_core/domain/permission.hpp"
#include "pellix_platform/desktop/system_opener.hpp"
#include "router/command_table.hpp"
#include "router/window_control.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::router::inline_commands {

using error::CommandError;
using pellix_core::domain::permission::PermissionKind;
using pellix_core::domain::permission::PermissionState;

// The application's version, as the build names it; app_info and the feedback pages agree on it.
std::string_view product_version();
// The product website's address, without a trailing "/".
std::string_view product_site();

using commands::system::feedback_url;

commands::system::AppInfo app_info(state::AppState& state);
std::expected<void, CommandError> open_website(const pellix_platform::desktop::SystemOpener& opener, std::string page);
// Publishes PermissionsChanged before answering, and only when the request succeeded.
std::expected<PermissionState, CommandError> request_permission(state::AppState& state, PermissionKind kind);
bool open_permission_settings(state::AppState& state, PermissionKind kind);
// Creates the recordings folder in effect and opens it; a folder that is not absolute is refused
// before anything is created.
std::expected<void, CommandError> open_recordings_folder(
    state::AppState& state, const pellix_platform::desktop::SystemOpener& opener);
std::vector<std::string> take_recovered_recordings(state::AppState& state);
// Closes the countdown, then begins the pending recording, if any, on a thread of its own.
void confirm_countdown(WindowControl& windows, state::AppState& state);
void dismiss_call_prompt(WindowControl& windows);
// Refuses an area under 16 × 16 points with nothing changed; otherwise closes the picker, shows
// main unless the capture bar is open, and sends "area-selected" to every window.
std::expected<void, CommandError> submit_area_selection(
    WindowControl& windows, bridge::EventEmitter& events, events::AreaSelected selection);

void attach_inline_commands(CommandTable& table);

} // namespace pellix_desktop_lib::router::inline_commands
