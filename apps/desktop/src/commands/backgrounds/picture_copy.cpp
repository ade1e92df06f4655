/*
 * Converts a picture to a JPEG in a private temporary folder, then copies the finished file to its
 * destination. The converter thus never writes at the destination, and a failed conversion leaves
 * nothing there. WorkFolder owns the temporary folder and removes it on success and failure alike.
 */
#include "commands/backgrounds/picture_copy.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "commands/frame/file_copy.hpp"
#include "commands/frame/temporary_sibling.hpp"
#include "pellix_macos_bridge/media.hpp"

namespace pellix_desktop_lib::commands::backgrounds {
namespace {

namespace fs = std::filesystem;
using pellix_core::IoError;
using pellix_core::Result;

// A folder of this call's own, removed with what is in it.
class WorkFolder {
public:
    static Result<WorkFolder> create()
    {
        std::error_code failed;
        const fs::path parent = fs::temp_directory_path(failed);
        if (failed)
            return std::unexpected(IoError(failed));
        std::string pattern = (parent / "pellix-picture-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer
        // ending in a null byte.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr)
            return std::unexpected(IoError::from_errno());
        return WorkFolder(fs::path(name.data()));
    }

    // Empties the source's path explicitly, since a plain move need not; otherwise the moved-from
    // object could delete the folder still in use.
    WorkFolder(WorkFolder&& other) noexcept
        : m_path(std::exchange(other.m_path, fs::path()))
    {
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    WorkFolder& operator=(WorkFolder&&) = delete;
    ~WorkFolder()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }

    const fs::path& path() const { return m_path; }

private:
    explicit WorkFolder(fs::path path)
        : m_path(std::move(path))
    {
    }

    fs::path m_path;
};

Result<void> place(const fs::path& made, const fs::path& destination)
{
    // O_NOFOLLOW makes the open fail if the converted file's name is a symbolic link.
    const int from = ::open(made.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0)
        return std::unexpected(IoError::from_errno());
    frame::TemporarySibling copy = PELLIX_TRY(frame::TemporarySibling::create(destination));
    const Result<void> copied = frame::copy_file_content(from, copy.descriptor());
    ::close(from);
    // A failed copy returns before the commit, so incomplete content is not put in place under the
    // destination's name.
    PELLIX_TRY(copied);
    return copy.commit();
}

} // namespace

Result<void> copy_picture(const pellix_macos_bridge::ffi::BridgeApi& bridge, const fs::path& source,
    const fs::path& destination, std::int32_t max_pixel_size)
{
    // Must live until place has returned, because the converted file goes with the folder.
    const WorkFolder work = PELLIX_TRY(WorkFolder::create());
    const fs::path made = work.path() / "picture.jpg";
    PELLIX_TRY(pellix_macos_bridge::ffi::convert_image(bridge, source, made, max_pixel_size));
    return place(made, destination);
}

} // namespace pellix_desktop_lib::commands::backgrounds
