/*
 * Reads a whole regular file into a string through one descriptor, which closes on every way out;
 * a failed system call or an unsuitable file type gives an error instead of partial content.
 */
#include "pellix_storage/file/read_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file/file_descriptor.hpp"

namespace pellix_storage::file {
namespace {

using pellix_core::IoError;

IoError io_error(int code)
{
    return IoError(std::error_code(code, std::generic_category()));
}

} // namespace

std::expected<std::string, IoError> read_file(const std::filesystem::path& path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::unexpected(IoError::from_errno());
    FileDescriptor file(descriptor);
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(IoError::from_errno());
    // The type is taken from the open descriptor, not the path, so the file checked is the one
    // read even if the name is replaced meanwhile.
    if (S_ISDIR(status.st_mode))
        return std::unexpected(io_error(EISDIR));
    if (!S_ISREG(status.st_mode))
        return std::unexpected(io_error(EINVAL));

    std::string content;
    // The size only saves reallocations; reading goes on until read gives 0, so a file that grew
    // is not cut at it.
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(IoError::from_errno());
        }
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace pellix_storage::file
