/*
 * Replaces a file's content by writing a temporary file beside it, flushing that to disk and
 * renaming it over the target, so whoever opens the target finds the old content or the new. Each
 * step starts only once the one before has succeeded, and a failure says whether writing or
 * renaming went wrong. The temporary name is fixed for a target, so two replacements of one target
 * must not overlap.
 */
#include "pellix_storage/file/replace_file.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "file/file_descriptor.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_storage::file {
namespace {

using pellix_core::IoError;

constexpr std::string_view log_target = "pellix_storage::file";

std::expected<FileDescriptor, IoError> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0)
{
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (descriptor < 0)
        return std::unexpected(IoError::from_errno());
    return FileDescriptor(descriptor);
}

std::expected<void, IoError> write_all(const FileDescriptor& file, std::string_view content)
{
    while (!content.empty()) {
        ssize_t written = ::write(file.get(), content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(IoError::from_errno());
        }
        // write may take fewer bytes than asked: if it takes 10 of 25, the next round offers the
        // remaining 15.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, IoError> flush(const FileDescriptor& file)
{
    if (::fsync(file.get()) != 0)
        return std::unexpected(IoError::from_errno());
    return {};
}

std::expected<void, IoError> write_temporary(const std::filesystem::path& path, std::string_view content)
{
    auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file)
        return std::unexpected(std::move(file).error());
    if (auto written = write_all(*file, content); !written)
        return written;
    // Must come before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (auto flushed = flush(*file); !flushed)
        return flushed;
    return file->close();
}

std::expected<void, IoError> flush_folder(const std::filesystem::path& folder)
{
    // A bare name such as "a.json" has an empty parent path, which open would refuse.
    auto directory = open_file(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
    if (!directory)
        return std::unexpected(std::move(directory).error());
    return flush(*directory);
}

} // namespace

std::filesystem::path temporary_path(const std::filesystem::path& target)
{
    std::filesystem::path temporary = target;
    // Appends without a separator, so "a.json" gives "a.json.tmp" in the same folder; rename
    // cannot cross file systems.
    temporary += ".tmp";
    return temporary;
}

std::expected<void, ReplaceFailure> replace_file(const std::filesystem::path& target, std::string_view content)
{
    std::filesystem::path temporary = temporary_path(target);
    if (auto written = write_temporary(temporary, content); !written)
        return std::unexpected(ReplaceFailure{ReplaceStep::WriteTemporary, std::move(written).error()});
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        return std::unexpected(ReplaceFailure{ReplaceStep::Rename, IoError::from_errno()});
    // The new content is already in place here, so a failed folder flush is logged and the call
    // still succeeds.
    if (auto flushed = flush_folder(target.parent_path()); !flushed) {
        pellix_core::log::warn(log_target, "folder not flushed after replacing a file",
            {{"path", target.string()}, {"err", flushed.error().display()}});
    }
    return {};
}

} // namespace pellix_storage::file
