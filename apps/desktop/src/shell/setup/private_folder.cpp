/*
 * Creates the missing folders of a path one component at a time, from the top down, asking for
 * mode 0700; folders that already exist keep their mode.
 */
#include "shell/setup/private_folder.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace pellix_desktop_lib::shell::setup {

pellix_core::Result<void> create_private_folders(const std::filesystem::path& folder)
{
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) == 0)
            continue;
        // Saved at once, because the stat below may overwrite errno.
        const int number = errno;
        struct stat status {};
        // EEXIST is also given for a file, so the type is checked; stat follows links, so a link
        // to a folder passes.
        if (number == EEXIST && ::stat(made.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        // Something that exists but is no folder is reported as ENOTDIR, since "file exists" would
        // mislead.
        const std::error_code code(number == EEXIST ? ENOTDIR : number, std::generic_category());
        return std::unexpected(pellix_core::IoError(code, code.message() + ": " + made.string()));
    }
    return {};
}

} // namespace pellix_desktop_lib::shell::setup
