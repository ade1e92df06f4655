#include "shell/log_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_desktop_lib::shell {

void create_log_folder(const std::filesystem::path& folder)
{
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        // An existing folder keeps its mode; only folders made here are private.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

void rotate_log(const std::filesystem::path& folder)
{
    const std::filesystem::path current = folder / "pellix.log";
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (static_cast<std::uintmax_t>(status.st_size) <= log_rotation_size)
        return;
    std::error_code ignored;
    std::filesystem::rename(current, folder / "pellix.previous.log", ignored);
}

pellix_core::Result<int> open_log_file(const std::filesystem::path& path)
{
    const int descriptor
        = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::unexpected(pellix_core::IoError(std::make_error_code(std::errc::invalid_argument),
            "the log file is not a regular file"));
    }
    // Non-blocking only guarded the open against a FIFO planted in its place.
    ::fcntl(descriptor, F_SETFL, O_WRONLY | O_APPEND);
    return descriptor;
}

} // namespace pellix_desktop_lib::shell
