/*
 * Checks the form of the recorded path first and then what is on disk under it, and returns the
 * path unchanged when both pass.
 */
#include "commands/frame/trusted_bundle.hpp"

#include <system_error>

#include "pellix_storage/project/bundle.hpp"

namespace pellix_desktop_lib::commands::frame {

pellix_core::Result<std::filesystem::path> trusted_bundle(const pellix_core::domain::recording::RecordingMeta& recording)
{
    std::filesystem::path bundle = recording.bundle_path.to_path();
    const auto refused = std::unexpected(pellix_core::CoreError::invalid_input("invalid path"));
    if (!pellix_storage::project::is_bundle_path(bundle))
        return refused;
    std::error_code failed;
    // Not followed: a link named like a bundle could lead anywhere.
    const std::filesystem::file_status status = std::filesystem::symlink_status(bundle, failed);
    // Tested before `failed`, because a missing path can also set the error code; in the other
    // order a missing bundle would be refused.
    if (status.type() == std::filesystem::file_type::not_found)
        return bundle;
    // A status that cannot be read, for instance for lack of permission, is refused like a wrong
    // file type.
    if (failed || status.type() != std::filesystem::file_type::directory)
        return refused;
    return bundle;
}

} // namespace pellix_desktop_lib::commands::frame
