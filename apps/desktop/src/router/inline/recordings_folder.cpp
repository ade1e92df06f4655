// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>
#include <system_error>

#include "commands/frame/recordings_folder.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {

std::expected<void, CommandError> open_recordings_folder(
    state::AppState& state, const pellix_platform::desktop::SystemOpener& opener)
{
    // A relative folder would be made below whatever the working folder happens to be.
    auto found = commands::frame::recordings_folder(*state.settings, state.default_recordings_dir);
    if (!found)
        return std::unexpected(error::command_error_from_core(found.error()));
    const std::filesystem::path& folder = *found;
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed)
        return std::unexpected(error::command_error_from_core(pellix_core::IoError(failed)));
    if (auto opened = opener.open(folder.string()); !opened)
        return std::unexpected(error::command_error_from_core(opened.error()));
    return {};
}

} // namespace pellix_desktop_lib::router::inline_commands
