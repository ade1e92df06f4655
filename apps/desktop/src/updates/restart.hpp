#pragma once

// Replacing this process by another version of the application, with the same arguments and
// environment. Descriptors are opened close-on-exec throughout, so the instance lock and the
// socket pass to nobody; log lines are written unbuffered, so none is lost.

#include <filesystem>

#include "pellix_core/error.hpp"

namespace pellix_desktop_lib::updates {

// Comes back only when execv fails, with its error.
pellix_core::CoreError exec_into(const std::filesystem::path& executable);

} // namespace pellix_desktop_lib::updates
