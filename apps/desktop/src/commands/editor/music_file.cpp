/*
 * Names the bundle's copy of a picked music file and makes that copy without touching the music in
 * use until the new file is complete. The copy opens the source through a guard that owns the
 * descriptor and remembers the opened file's status. That status serves both to refuse anything
 * but a regular file and to recognise a source that already is the destination. Only then is a
 * temporary sibling created, filled from the descriptor and committed over the destination.
 */
#include "commands/editor/music_file.hpp"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/frame/file_copy.hpp"
#include "commands/frame/file_names.hpp"
#include "commands/frame/temporary_sibling.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::commands::editor {
namespace {

using pellix_core::IoError;
using pellix_core::Result;

constexpr std::string_view fallback_extension = "m4a";

IoError not_regular(const std::filesystem::path& source)
{
    return IoError(std::make_error_code(std::errc::invalid_argument), fmt::format("{} is not a regular file", source.string()));
}

// The source open for reading, once it is known to be a regular file.
class SourceFile {
public:
    static Result<SourceFile> open(const std::filesystem::path& source)
    {
        struct stat status {};
        if (::stat(source.c_str(), &status) != 0)
            return std::unexpected(IoError::from_errno());
        if (!S_ISREG(status.st_mode))
            return std::unexpected(not_regular(source));
        // Non-blocking: a FIFO swapped in after the check must not hold the open.
        SourceFile file(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (file.m_descriptor < 0)
            return std::unexpected(IoError::from_errno());
        if (::fstat(file.m_descriptor, &file.m_status) != 0)
            return std::unexpected(IoError::from_errno());
        // The path may name another file by the time it is opened, so the check is repeated on the
        // descriptor, which is what gets read.
        if (!S_ISREG(file.m_status.st_mode))
            return std::unexpected(not_regular(source));
        return file;
    }

    // Leaves -1 in the source of the move, so the descriptor is closed once, by its last owner.
    SourceFile(SourceFile&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
        , m_status(other.m_status)
    {
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    SourceFile& operator=(SourceFile&&) = delete;
    ~SourceFile()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    int descriptor() const { return m_descriptor; }

    bool same_file_as(const std::filesystem::path& other) const
    {
        struct stat status {};
        // Device and inode together identify a file, so a link to the destination counts as the
        // same one. A destination that cannot be examined, such as one not there yet, counts as
        // different and the copy goes ahead.
        return ::stat(other.c_str(), &status) == 0 && status.st_dev == m_status.st_dev && status.st_ino == m_status.st_ino;
    }

private:
    explicit SourceFile(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    int m_descriptor = -1;
    struct stat m_status {};
};

} // namespace

std::string music_file_name(const std::filesystem::path& picked)
{
    std::optional<std::string> extension = frame::file_extension(picked);
    if (!extension || !pellix_core::json::is_valid_utf8(*extension))
        extension = std::string(fallback_extension);
    // Works byte by byte: 'M' (77) becomes 77 - 65 + 97 = 109, 'm', while bytes of multi-byte
    // characters fall outside A to Z and stay as they are.
    for (char& c : *extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return "music." + *extension;
}

Result<void> copy_music(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    const SourceFile from = PELLIX_TRY(SourceFile::open(source));
    // Copying a file onto itself would truncate the music in use.
    if (from.same_file_as(destination))
        return {};
    frame::TemporarySibling copy = PELLIX_TRY(frame::TemporarySibling::create(destination));
    // A failed copy returns before commit(), so the destination keeps its old content.
    PELLIX_TRY(frame::copy_file_content(from.descriptor(), copy.descriptor()));
    return copy.commit();
}

} // namespace pellix_desktop_lib::commands::editor
