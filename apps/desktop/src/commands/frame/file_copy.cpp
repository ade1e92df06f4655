/*
 * Tries three ways of copying in turn and moves to the next only while the one before has copied
 * nothing, so no way has to resume the work of another. Both descriptors remain the caller's: they
 * are used as they are and not closed here.
 */
#include "commands/frame/file_copy.hpp"

#include <cerrno>
#include <optional>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pellix_desktop_lib::commands::frame {
namespace {

using pellix_core::IoError;
using pellix_core::Result;

// copy_file_range until the end; none when the kernel cannot copy between these two files, so
// that the caller copies through memory instead.
std::optional<Result<void>> copy_in_kernel(int from, int to)
{
    // Once bytes have moved, both offsets have advanced, so a later error is final; the memory
    // copy may only take over from an untouched start.
    bool copied_any = false;
    for (;;) {
        // Null offsets make the kernel use and advance the descriptors' own offsets, so the loop
        // keeps no position. Each call asks for at most 1 GiB: a 2.5 GiB file takes at least three
        // calls, then one that returns 0.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return Result<void>{};
        if (copied > 0) {
            copied_any = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (!copied_any && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return std::nullopt;
        return Result<void>(std::unexpected(IoError::from_errno()));
    }
}

Result<void> copy_through_memory(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t read = ::read(from, buffer, sizeof buffer);
        if (read == 0)
            return {};
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(IoError::from_errno());
        }
        // A write may take less than it was given: of 65536 bytes read, if 40000 are taken, the
        // next round sends the other 25536 from buffer + 40000.
        for (ssize_t written = 0; written < read;) {
            const ssize_t step = ::write(to, buffer + written, static_cast<std::size_t>(read - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return std::unexpected(IoError::from_errno());
            }
            written += step;
        }
    }
}

} // namespace

Result<void> copy_file_content(int from, int to)
{
    if (::ioctl(to, FICLONE, from) == 0)
        return {};
    // This tests the optional, not the Result inside it: a kernel copy that failed midway is
    // returned here as its error, and only nullopt goes on to memory.
    if (auto copied = copy_in_kernel(from, to))
        return *copied;
    return copy_through_memory(from, to);
}

} // namespace pellix_desktop_lib::commands::frame
