// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/export_commands/exported_file.hpp"

#include <algorithm>
#include <system_error>

#include "commands/frame/recordings_folder.hpp"

namespace pellix_desktop_lib::commands::export_commands {
namespace {

namespace fs = std::filesystem;
using pellix_core::CoreError;

CoreError not_an_exported_file() { return CoreError::invalid_input("not an exported file"); }

// Every component of `folder` leads `path`; both canonical, so neither ends in a separator.
bool inside(const fs::path& path, const fs::path& folder)
{
    const auto [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return in_folder == folder.end();
}

} // namespace

pellix_core::Result<fs::path> exports_dir(const state::AppState& state)
{
    const fs::path recordings = PELLIX_TRY(frame::recordings_folder(*state.settings, state.default_recordings_dir));
    return recordings / exports_folder_name;
}

pellix_core::Result<std::string> ensure_exported_file(const state::AppState& state, std::string path)
{
    // A relative path would be resolved against whatever the working folder is, and one starting
    // with "-" could read as an option to the program it is handed to.
    if (path.find('\0') != std::string::npos || !fs::path(path).is_absolute())
        return std::unexpected(not_an_exported_file());
    auto folder = exports_dir(state);
    if (!folder)
        return std::unexpected(not_an_exported_file());
    std::error_code failure;
    const fs::path file = fs::canonical(path, failure);
    if (failure)
        return std::unexpected(not_an_exported_file());
    const fs::path exports = fs::canonical(*folder, failure);
    if (failure || !inside(file, exports))
        return std::unexpected(not_an_exported_file());
    return path;
}

} // namespace pellix_desktop_lib::commands::export_commands
