#pragma once

// The freedesktop Trash, through GIO: the item is moved into the Trash of the user (or of the
// mount it lives on) together with its .trashinfo, so the file manager can put it back. Nothing
// here ever deletes: a Trash that cannot be used is an error, never a reason to remove the item.
//
// GIO reads HOME and XDG_DATA_HOME once, at its first use in the process.

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_storage::library {

// Storage "moving to Trash: {}" with GIO's own (localised) description when it refuses.
[[nodiscard]] pellix_core::Result<void> move_to_trash(const std::filesystem::path& path);

} // namespace pellix_storage::library
