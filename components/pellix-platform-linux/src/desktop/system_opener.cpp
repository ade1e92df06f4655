/*
 * Opens absolute paths and https addresses by starting xdg-open, and shows a file in its folder
 * through the session bus. Both methods put their input through may_open before anything leaves
 * the process. reveal first asks a file manager over D-Bus and falls back to open on the parent
 * folder when none is there. A started opener is only collected, so its exit status reaches no
 * caller.
 */
#include "pellix_platform/desktop/system_opener.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include "desktop/file_manager_bus.hpp"
#include "pellix_core/log/log.hpp"

extern char** environ;

namespace pellix_platform::desktop {
namespace {

constexpr std::string_view log_target = "pellix_platform::desktop";
constexpr const char* opener_program = "xdg-open";

void wait_for(pid_t child)
{
    int status = 0;
    // A signal can interrupt the wait with EINTR; without the retry the child would stay a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// The exit is collected off the caller's thread: xdg-open may take its time handing over.
void reap(pid_t child)
{
    try {
        std::thread(wait_for, child).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is collected now rather than left a zombie.
        wait_for(child);
    }
}

// "file:///…" with the bytes that need it percent-encoded; none for a path GLib will not take.
std::optional<std::string> file_uri(const std::string& path)
{
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr)
        return std::nullopt;
    std::string text(uri);
    g_free(uri);
    return text;
}

// The folder holding `path`, trailing "/" disregarded; "/" for "/" itself.
std::string parent_folder(std::string_view path)
{
    // Stops at one character so that "/" survives: "/home/a/" becomes "/home/a" and gives "/home",
    // while "/a" gives "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string_view::npos)
        return "/";
    return std::string(path.substr(0, slash));
}

} // namespace

bool may_open(std::string_view target)
{
    for (const unsigned char c : target) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    if (target.starts_with('/'))
        return true;
    return target.starts_with("https://") && target.size() > std::string_view("https://").size();
}

pellix_core::Result<void> SystemOpener::open(std::string_view target) const
{
    if (!may_open(target))
        return std::unexpected(pellix_core::CoreError::invalid_input("only absolute paths and https addresses are opened"));
    std::string argument(target);
    char* argv[] = {const_cast<char*>(opener_program), argument.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno, hence the code is built from
    // `failed`.
    if (const int failed = ::posix_spawnp(&child, opener_program, nullptr, nullptr, argv, environ); failed != 0) {
        const std::error_code code(failed, std::generic_category());
        return std::unexpected(pellix_core::IoError(code, fmt::format("could not start {}: {}", opener_program, code.message())));
    }
    pellix_core::log::debug(log_target, "opener started", {{"pid", std::to_string(child)}});
    reap(child);
    return {};
}

pellix_core::Result<void> SystemOpener::reveal(std::string_view path) const
{
    // may_open also lets https addresses through, so the leading "/" is checked separately here.
    if (!path.starts_with('/') || !may_open(path))
        return std::unexpected(pellix_core::CoreError::invalid_input("only absolute paths are revealed"));
    const auto uri = file_uri(std::string(path));
    if (!uri)
        return std::unexpected(pellix_core::CoreError::invalid_input("only absolute paths are revealed"));
    if (ask_file_manager_to_show(*uri) == FileManagerAnswer::Asked)
        return {};
    pellix_core::log::debug(log_target, "no file manager on the bus; opening the folder");
    return open(parent_folder(path));
}

} // namespace pellix_platform::desktop
