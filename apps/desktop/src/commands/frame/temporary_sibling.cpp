/*
 * Manages a temporary file through two pieces of state: the descriptor, -1 once closed or moved
 * away, and the committed flag, which tells the destructor whether the temporary name is still
 * there to remove. The file is created beside the target because a rename works only within one
 * file system. The caller writes through the descriptor between `create` and `commit`.
 */
#include "commands/frame/temporary_sibling.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_desktop_lib::commands::frame {
namespace {

// Reads errno, so it must directly follow the system call whose status it is given.
pellix_core::Result<void> from_status(int status)
{
    if (status != 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    return {};
}

void flush_folder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    // The rename is done and every reader already sees it; a folder that cannot be flushed only
    // risks the rename after a power loss.
    (void)::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

pellix_core::Result<TemporarySibling> TemporarySibling::create(const std::filesystem::path& target)
{
    // For "/a/b.json" the pattern is "/a/.b.json.XXXXXX". mkostemp overwrites the six X in place,
    // hence the writable, null-terminated copy below.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(pellix_core::IoError::from_errno());
    return TemporarySibling(target, std::filesystem::path(name.data()), descriptor);
}

TemporarySibling::TemporarySibling(std::filesystem::path target, std::filesystem::path path, int descriptor)
    : m_target(std::move(target))
    , m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

// The source is left with -1 and marked committed, so its destructor neither closes the descriptor
// nor unlinks the file that now belongs to this object.
TemporarySibling::TemporarySibling(TemporarySibling&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_path(std::move(other.m_path))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_committed(std::exchange(other.m_committed, true))
{
}

TemporarySibling::~TemporarySibling()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    if (!m_committed)
        ::unlink(m_path.c_str());
}

pellix_core::Result<void> TemporarySibling::commit()
{
    // The data must be on disk before the rename; otherwise a power loss could leave the target's
    // name on an incomplete file.
    PELLIX_TRY(from_status(::fsync(m_descriptor)));
    PELLIX_TRY(from_status(::fchmod(m_descriptor, 0644)));
    // Cleared before the close, so that the destructor does not close the number a second time if
    // close reports an error; by then it may belong to another file.
    const int descriptor = std::exchange(m_descriptor, -1);
    PELLIX_TRY(from_status(::close(descriptor)));
    PELLIX_TRY(from_status(::rename(m_path.c_str(), m_target.c_str())));
    // Each earlier return leaves this false, which is what makes the destructor remove the
    // temporary file.
    m_committed = true;
    flush_folder(m_target.parent_path());
    return {};
}

} // namespace pellix_desktop_lib::commands::frame
