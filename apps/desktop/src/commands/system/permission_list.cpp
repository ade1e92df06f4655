// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/system/system_commands.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::commands::system {
namespace {

namespace permission = pellix_core::domain::permission;

// Log filters have to match this text, which differs from the namespace the code is in.
constexpr std::string_view log_target = "pellix_capture::permissions";

// Turns a failed read into an ordinary state, so one unreadable permission cannot cost the caller
// the rest of the list.
permission::PermissionState readable_state(
    const pellix_macos_bridge::permissions::PermissionBackend& permissions, permission::PermissionKind kind)
{
    auto state = permissions.status(kind);
    if (state)
        return *state;
    // The warning is the only trace of the failure, since the returned state looks the same as a
    // real NotDetermined.
    pellix_core::log::warn(log_target, "permission status unavailable",
        {{"kind", permission::permission_cstring(kind)}, {"err", state.error().display()}});
    return permission::PermissionState::NotDetermined;
}

} // namespace

std::vector<PermissionStatus> list_permissions(state::AppState& state)
{
    std::vector<PermissionStatus> listed;
    listed.reserve(permission::all_permission_kinds.size());
    // Each kind adds exactly one entry, even after a failed read, so the list is as long as
    // all_permission_kinds.
    for (const permission::PermissionKind kind : permission::all_permission_kinds)
        listed.push_back(PermissionStatus::of(kind, readable_state(*state.permissions, kind)));
    return listed;
}

} // namespace pellix_desktop_lib::commands::system
