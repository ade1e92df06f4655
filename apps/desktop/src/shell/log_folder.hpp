#pragma once

// Where the log lives: $XDG_STATE_HOME (else ~/.local/state) joined with "Pellix". Without any
// home folder, a folder of this user's own in the temporary folder ("pellix-<uid>"), so that
// another user cannot have prepared it.

#include <filesystem>

namespace pellix_desktop_lib::shell {

std::filesystem::path log_folder();

} // namespace pellix_desktop_lib::shell
