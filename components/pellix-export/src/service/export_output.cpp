/*
 * Claims a file name for an export by creating an empty file there, and clears out partial files
 * left in the exports folder. A reservation remembers the device and inode of the file it created;
 * its destructor compares them with what stands at the path before deleting anything. The worker
 * calls keep() once the export has succeeded, so an earlier return on failure gives the name back.
 */
#include "service/export_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "pellix_export/service/export_service.hpp"

namespace pellix_export::service {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::exporting::ExportFormat;

constexpr std::string_view white_space = " \t\n\v\f\r";

CoreError io_error(const std::filesystem::path& path, int error_number)
{
    const std::error_code code(error_number, std::generic_category());
    return CoreError(pellix_core::IoError(code, fmt::format("{}: {}", path.native(), code.message())));
}

} // namespace

// Replacement runs before trimming, so " a/b " gives "a-b", while a title of "/" gives "-" and not
// the fallback.
std::string export_file_stem(std::string_view title)
{
    std::string name(title);
    for (char& c : name) {
        if (c == '/' || c == ':' || c == '\\' || c == '\0')
            c = '-';
    }
    const std::size_t first = name.find_first_not_of(white_space);
    if (first == std::string::npos)
        return "Recording";
    const std::size_t last = name.find_last_not_of(white_space);
    return name.substr(first, last - first + 1);
}

std::string_view export_extension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Mov:
        return "mov";
    case ExportFormat::Gif:
        return "gif";
    case ExportFormat::Mp4:
        break;
    }
    return "mp4";
}

ReservedOutput::ReservedOutput(std::filesystem::path path, dev_t device, ino_t inode)
    : m_path(std::move(path))
    , m_device(device)
    , m_inode(inode)
{
}

ReservedOutput::ReservedOutput(ReservedOutput&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_kept(std::exchange(other.m_kept, true))
{
}

ReservedOutput::~ReservedOutput()
{
    if (m_kept)
        return;
    struct stat found {};
    // Whatever stands there now and is not our empty file belongs to someone else.
    if (::lstat(m_path.c_str(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_size != 0
        || found.st_dev != m_device || found.st_ino != m_inode)
        return;
    ::unlink(m_path.c_str());
}

Result<ReservedOutput> ReservedOutput::create(
    const std::filesystem::path& exports_dir, std::string_view title, ExportFormat format)
{
    const std::string stem = export_file_stem(title);
    const std::string_view extension = export_extension(format);
    // The first try has no number, so a second "Demo" export becomes "Demo 2.mp4". Only a name
    // already taken moves on to the next; other errors end the search.
    for (unsigned number = 1;; ++number) {
        const std::filesystem::path candidate = exports_dir
            / (number == 1 ? fmt::format("{}.{}", stem, extension) : fmt::format("{} {}.{}", stem, number, extension));
        // O_EXCL makes the check and the creation one step, so two exporters can't both claim a
        // name. It also refuses an existing symbolic link, even a dangling one.
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(io_error(candidate, errno));
        }
        struct stat created {};
        // The identity is read through the descriptor, not the path, so it belongs to the file
        // just created even if the path is replaced meanwhile.
        const int stat_result = ::fstat(descriptor, &created);
        // Saved now because close() and unlink() may overwrite errno.
        const int stat_error = errno;
        ::close(descriptor);
        if (stat_result != 0) {
            ::unlink(candidate.c_str());
            return std::unexpected(io_error(candidate, stat_error));
        }
        return ReservedOutput(candidate, created.st_dev, created.st_ino);
    }
}

// Runs on the export thread before it takes its first request. It is best effort: a folder that
// can't be opened or a file that can't be removed is passed over silently.
void sweep_partial_exports(const std::filesystem::path& exports_dir)
{
    // As the module names them: a dot, the output's name, ".partial-" and mkstemp's six letters.
    static const std::regex partial_name(R"(\..+\.partial-[A-Za-z0-9]{6})");
    std::error_code failure;
    std::filesystem::directory_iterator listing(exports_dir, failure);
    if (failure)
        return;
    for (const std::filesystem::directory_entry& entry : listing) {
        std::error_code status_failure;
        // is_regular_file() follows symbolic links, so links are excluded separately.
        if (!entry.is_regular_file(status_failure) || entry.is_symlink(status_failure))
            continue;
        if (!std::regex_match(entry.path().filename().native(), partial_name))
            continue;
        std::error_code removal_failure;
        std::filesystem::remove(entry.path(), removal_failure);
    }
}

} // namespace pellix_export::service
