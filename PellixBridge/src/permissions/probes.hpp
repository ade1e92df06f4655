#pragma once

// What each permission means on Linux: nothing is granted by a dialog, so the state of a
// permission is whether the facility behind it can be used right now. Probing never prompts and
// never waits for the user; the microphone probe waits at most about two seconds for the audio
// server.

#include "permissions/permission.hpp"

namespace pellix_bridge::permissions {

// Granted or not determined for most permissions; denied only where the system says so (the
// audio server refusing us, camera nodes we may not open). Never restricted.
PermissionState probe_permission(Permission permission);

// The state of the permission a name sends, UnknownName for any other name. Asking for a
// permission answers the same: there is nothing to ask on Linux.
PermissionState current_state(const char* name);

// Whether the settings pane of the named permission was opened: never, as Linux has none.
bool open_settings_pane(const char* name);

} // namespace pellix_bridge::permissions
