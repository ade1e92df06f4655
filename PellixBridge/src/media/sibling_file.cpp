/*
 * Creates a uniquely named file next to a destination and later renames it into place or deletes
 * it. m_committed tells the destructor which: commit sets it after a successful rename, and a move
 * sets it in the object moved from, so that object no longer deletes the file.
 */
#include "media/sibling_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix_bridge::media {

using pellix_core::CoreError;
using pellix_core::Result;

Result<SiblingFile> SiblingFile::create(const std::filesystem::path& destination)
{
    // Staying in the destination's folder matters because rename fails across file systems.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    std::string pattern = (folder / fmt::format(".{}.partial-XXXXXX", destination.filename().native())).native();
    // Replaces the X's inside `pattern` itself, which afterwards holds the real name.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return std::unexpected(CoreError::platform(fmt::format("could not create the file: {}", std::strerror(errno))));
    // mkstemp makes it private to us; the finished file is read like any other the user has.
    ::fchmod(descriptor, 0644);
    ::close(descriptor);
    return SiblingFile(pattern, destination);
}

SiblingFile::SiblingFile(SiblingFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_destination(std::move(other.m_destination))
    , m_committed(other.m_committed)
{
    other.m_committed = true;
}

SiblingFile::~SiblingFile()
{
    if (!m_committed)
        ::unlink(m_path.c_str());
}

Result<void> SiblingFile::commit()
{
    // After a failed rename the flag stays false, so the destructor still removes the file.
    if (::rename(m_path.c_str(), m_destination.c_str()) != 0)
        return std::unexpected(CoreError::platform(fmt::format("could not replace the file: {}", std::strerror(errno))));
    m_committed = true;
    return {};
}

} // namespace pellix_bridge::media
