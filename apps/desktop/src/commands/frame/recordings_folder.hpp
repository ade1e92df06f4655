#pragma once

// The recordings folder a command works in: the settings' folder when one is set, else the
// default one, worked out afresh from the current settings at every call, so that a folder
// changed a moment ago is the one used.

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_storage::settings {
class SettingsStore;
}

namespace pellix_desktop_lib::commands::frame {

// InvalidInput "recordings folder must be an absolute path" for a folder that is not absolute,
// which would be made below whatever the working folder is. Touches no file.
[[nodiscard]] pellix_core::Result<std::filesystem::path> recordings_folder(
    const pellix_storage::settings::SettingsStore& settings, const std::filesystem::path& default_dir);

} // namespace pellix_desktop_lib::commands::frame
