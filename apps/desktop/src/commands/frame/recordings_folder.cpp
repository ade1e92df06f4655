/*
 * Picks the configured folder or the default and hands it out only after the check has accepted
 * it, so a default that fails the check is refused just like a configured one.
 */
#include "commands/frame/recordings_folder.hpp"

#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/settings/settings_store.hpp"

namespace pellix_desktop_lib::commands::frame {

pellix_core::Result<std::filesystem::path> recordings_folder(
    const pellix_storage::settings::SettingsStore& settings, const std::filesystem::path& default_dir)
{
    std::filesystem::path folder = pellix_storage::project::string_or(default_dir, settings.get().recordings_dir);
    PELLIX_TRY(pellix_storage::project::check_recordings_dir(folder));
    return folder;
}

} // namespace pellix_desktop_lib::commands::frame
