#include "shell/log_folder.hpp"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "pellix_storage/paths/folders.hpp"

namespace pellix_desktop_lib::shell {
namespace {

std::filesystem::path temporary_folder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/')
        return tmpdir;
    return "/tmp";
}

} // namespace

std::filesystem::path log_folder()
{
    // The XDG rules ignore a relative state folder.
    const char* state_home = std::getenv("XDG_STATE_HOME");
    if (state_home != nullptr && state_home[0] == '/')
        return std::filesystem::path(state_home) / "Pellix";
    if (auto home = pellix_storage::paths::home_dir())
        return *home / ".local" / "state" / "Pellix";
    return temporary_folder() / ("pellix-" + std::to_string(::getuid()));
}

} // namespace pellix_desktop_lib::shell
