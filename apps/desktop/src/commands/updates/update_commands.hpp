#pragma once

// The web interface's four update commands, on the update service. Check and install failures
// are statuses with the state "failed", never command errors; only the restart's refusals are.

#include <array>
#include <expected>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "updates/updates.hpp"

namespace pellix_desktop_lib::commands::updates {

using pellix_desktop_lib::updates::UpdateStatus;
using pellix_desktop_lib::updates::Updates;

UpdateStatus update_status(const Updates& service);
// Blocks for the check and, when it installs, the download.
UpdateStatus check_for_updates(Updates& service, bool install);
UpdateStatus install_update(Updates& service);
// Comes back only refused, with the refusal as the error's whole message.
std::expected<void, error::CommandError> restart_to_update(Updates& service);

std::array<registry::AttachedHandler, 4> attached_update_commands();

} // namespace pellix_desktop_lib::commands::updates
