/*
 * Gives an export its own temporary folder, creates empty files in it on request and deletes the
 * whole tree in the destructor. The pid that create writes into the folder name is what owner_of
 * reads back during a sweep, so the two must agree on the prefix and on the dash after the pid.
 * The path is the only state, and an empty one means the value was moved from and has nothing to
 * delete.
 */
#include "mixer/scratch_folder.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include "pellix_core/id/uuid.hpp"

namespace pellix_bridge::mixer {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr std::string_view folder_prefix = "pellix-export-";

CoreError system_failure(std::string_view what, int error)
{
    return CoreError::platform(fmt::format("{}: {}", what, std::strerror(error)));
}

std::string upper_case(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The pid in "pellix-export-<pid>-XXXXXX", none for any other name.
std::optional<pid_t> owner_of(std::string_view name)
{
    if (!name.starts_with(folder_prefix))
        return std::nullopt;
    name.remove_prefix(folder_prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // "pellix-export-412-Ab3dE9" gives 412, while "pellix-export-412" is refused because no dash
    // follows the digits. Zero and negative numbers are refused because kill would take them as
    // process groups.
    if (error != std::errc{} || end == name.data() || end == name.data() + name.size() || *end != '-' || pid <= 0)
        return std::nullopt;
    return pid;
}

bool process_gone(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. Failing with EPERM means
    // it runs under another user, so only ESRCH counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

std::filesystem::path temporary_folder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/')
        return tmpdir;
    return "/tmp";
}

Result<ScratchFolder> ScratchFolder::create(const std::filesystem::path& parent)
{
    std::string pattern = (parent / fmt::format("{}{}-XXXXXX", folder_prefix, ::getpid())).native();
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(system_failure("could not create the export's temporary folder", errno));
    return ScratchFolder(std::filesystem::path(pattern));
}

Result<ScratchFolder> ScratchFolder::create()
{
    return create(temporary_folder());
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : m_path(std::move(other.m_path))
{
    // A moved-from path has an unspecified value; clearing it keeps this destructor from removing
    // the folder the new owner holds.
    other.m_path.clear();
}

ScratchFolder::~ScratchFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

Result<std::filesystem::path> ScratchFolder::new_file(std::string_view role, std::string_view extension)
{
    const auto uuid = pellix_core::id::Uuid::random_v4();
    if (!uuid)
        return std::unexpected(system_failure("could not name a temporary file", uuid.error().value()));
    std::filesystem::path path = m_path / fmt::format("pellix-{}-{}{}", role, upper_case(uuid->to_string()), extension);
    // O_EXCL makes an existing name an error instead of reusing that file. The descriptor is
    // closed at once, so the caller opens the file again by its path.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return std::unexpected(system_failure("could not create a temporary file", errno));
    ::close(descriptor);
    return path;
}

void sweep_abandoned_scratch(const std::filesystem::path& parent)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error);
    if (error)
        return;
    for (const auto& entry : entries) {
        const auto pid = owner_of(entry.path().filename().native());
        // This process's own pid is passed over, since its other exports may still be using their
        // folders.
        if (!pid || *pid == ::getpid() || !process_gone(*pid))
            continue;
        // Only our own folders, never what a link in the shared folder points at.
        if (!entry.is_directory(error) || entry.is_symlink(error))
            continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

} // namespace pellix_bridge::mixer
