#pragma once

// The commands about the application and the machine that the router does not carry out
// itself: the log folder, the permission list and the settings. All run on the main thread and
// answer at once.
//
// Events: update_settings publishes SettingsChanged after a save, and only then.

#include <array>
#include <expected>
#include <vector>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/config.hpp"
#include "pellix_core/domain/permission.hpp"
#include "pellix_platform/desktop/system_opener.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::system {

using error::CommandError;
using pellix_core::config::AppSettings;
using pellix_core::domain::permission::PermissionStatus;

inline constexpr std::uint32_t lowest_fps = 15;
inline constexpr std::uint32_t highest_fps = 120;
inline constexpr std::uint32_t longest_countdown_secs = 10;

// Creates the log folder with its missing parents (new ones private to the user), then hands it
// to the opener; nothing is opened when it cannot be made.
std::expected<void, CommandError> open_logs_folder(const pellix_platform::desktop::SystemOpener& opener);

// The seven permissions in their listed order. A state that cannot be read is logged as the
// warning "permission status unavailable" and listed as not determined; the list never fails.
std::vector<PermissionStatus> list_permissions(state::AppState& state);

AppSettings get_settings(state::AppState& state);

// Replaces the settings whole with `settings` after checking the frame rate, then the
// countdown; a refusal or a failed save changes and publishes nothing.
std::expected<AppSettings, CommandError> update_settings(state::AppState& state, AppSettings settings);

std::array<registry::AttachedHandler, 4> attached_system_commands();

} // namespace pellix_desktop_lib::commands::system
