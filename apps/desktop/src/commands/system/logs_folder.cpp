#include "commands/system/system_commands.hpp"

#include "shell/log_folder.hpp"
#include "shell/setup/private_folder.hpp"

namespace pellix_desktop_lib::commands::system {

std::expected<void, CommandError> open_logs_folder(const pellix_platform::desktop::SystemOpener& opener)
{
    const std::filesystem::path folder = shell::log_folder();
    // The log holds window titles and call apps' names: a folder made here is the user's alone,
    // as the log's own start makes it.
    if (auto made = shell::setup::create_private_folders(folder); !made)
        return std::unexpected(error::command_error_from_core(made.error()));
    if (auto opened = opener.open(folder.string()); !opened)
        return std::unexpected(error::command_error_from_core(opened.error()));
    return {};
}

} // namespace pellix_desktop_lib::commands::system
