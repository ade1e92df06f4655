#pragma once

// Where exports go, and the check that keeps the commands handing a file on to files inside it.
// The folder is worked out afresh from the current settings at every call, so a recordings
// folder changed a moment ago moves it at once; nothing here creates it (the export service does
// when it starts an export).

#include <filesystem>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::export_commands {

inline constexpr std::string_view exports_folder_name = "Exports";

// "Exports" in the recordings folder in use; the recordings folder's own InvalidInput when it is
// not absolute.
[[nodiscard]] pellix_core::Result<std::filesystem::path> exports_dir(const state::AppState& state);

// `path` unchanged when it names an existing file or folder inside the Exports folder, or the
// folder itself, once symbolic links, "." and ".." are resolved in both; whole components are
// compared, so "Exports 2" is not inside. Otherwise InvalidInput "not an exported file": also for
// a path that is not absolute or holds a NUL (so that nothing handed on can read as an option or
// name another file), and while there is no Exports folder.
[[nodiscard]] pellix_core::Result<std::string> ensure_exported_file(const state::AppState& state, std::string path);

} // namespace pellix_desktop_lib::commands::export_commands
