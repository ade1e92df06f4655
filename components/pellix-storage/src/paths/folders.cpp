/*
 * Works out where the user's home, the application's data and the recordings belong, from
 * environment variables, the user database and the desktop's user-dirs.dirs file. Each answer has
 * an order of sources, and a source that is missing or unusable gives way to the next. An error
 * comes up when the home folder is needed and neither HOME nor the user database supplies it.
 * Nothing is created here; the functions just build paths.
 */
#include "pellix_storage/paths/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace pellix_storage::paths {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using std::filesystem::path;

constexpr std::string_view recordings_folder_name = "Pellix";

// An empty variable counts as unset. The value is copied, because a later change of the
// environment may invalidate the pointer getenv returns.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// The XDG base directory rules ignore a variable that holds a relative path.
std::optional<path> absolute_environment_path(const char* name)
{
    auto value = environment(name);
    if (!value || !path(*value).is_absolute())
        return std::nullopt;
    return path(*value);
}

// The system's suggested buffer size may be missing (-1) or too small, so ERANGE doubles the
// buffer and tries again until it has reached 1 MiB: from 16384 bytes that is at most six
// doublings.
std::optional<path> home_from_user_database()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry is reported as success with a null result, so the error code
        // alone is not enough.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
            return std::nullopt;
        return path(found->pw_dir);
    }
}

// One line of user-dirs.dirs, read as GLib reads it: NAME="$HOME/rest" or NAME="/absolute",
// without escapes, up to the last double quote of the line.
std::optional<path> user_dir_from_line(std::string_view line, std::string_view name, const path& home)
{
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || !line.substr(start).starts_with(name))
        return std::nullopt;
    line.remove_prefix(start + name.size());
    // Requiring "=" as the next character after blanks also turns away longer names that merely
    // begin with the one sought.
    std::size_t equals = line.find_first_not_of(" \t");
    if (equals == std::string_view::npos || line[equals] != '=')
        return std::nullopt;
    line.remove_prefix(equals + 1);
    std::size_t quote = line.find_first_not_of(" \t");
    if (quote == std::string_view::npos || line[quote] != '"')
        return std::nullopt;
    line.remove_prefix(quote + 1);
    std::size_t closing = line.rfind('"');
    if (closing == std::string_view::npos)
        return std::nullopt;
    std::string_view value = line.substr(0, closing);
    bool relative_to_home = value.starts_with("$HOME");
    if (relative_to_home)
        value.remove_prefix(5);
    else if (!value.starts_with('/'))
        return std::nullopt;
    // Refuses a longer variable name such as "$HOMEWORK/x", whose remainder "WORK/x" has no
    // leading slash.
    if (relative_to_home && !value.empty() && !value.starts_with('/'))
        return std::nullopt;
    // Keeps a lone "/", which is the root folder or, after $HOME, the home folder itself.
    while (value.size() > 1 && value.ends_with('/'))
        value.remove_suffix(1);
    if (!relative_to_home)
        return path(value);
    // The leading slash has to go, since joining an absolute path would replace home:
    // "$HOME/Clips/" becomes "/Clips", then "Clips", then home / "Clips". "$HOME" and "$HOME/"
    // both end up empty and mean home.
    value.remove_prefix(std::min<std::size_t>(value.size(), 1));
    return value.empty() ? home : home / value;
}

std::optional<path> videos_dir_from_user_dirs(const path& home)
{
    path config = absolute_environment_path("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream file(config / "user-dirs.dirs");
    std::optional<path> found;
    std::string line;
    // The file is sourced by shells, so a later line wins.
    while (std::getline(file, line)) {
        // A line that does not parse leaves an earlier match in place.
        if (auto dir = user_dir_from_line(line, "XDG_VIDEOS_DIR", home))
            found = std::move(dir);
    }
    return found;
}

} // namespace

// A non-empty HOME wins over the user database.
Result<path> home_dir()
{
    if (auto home = environment("HOME"))
        return path(*home);
    if (auto home = home_from_user_database())
        return *home;
    return std::unexpected(CoreError::not_found("home folder"));
}

// Home is looked up only when XDG_DATA_HOME gives no absolute path, so a missing home does not
// matter otherwise.
Result<path> data_dir()
{
    if (auto data_home = absolute_environment_path("XDG_DATA_HOME"))
        return *data_home / application_identifier;
    path home = PELLIX_TRY(home_dir());
    return home / ".local" / "share" / application_identifier;
}

// Home is needed even if the videos folder turns out to be absolute, because the configuration
// file is looked for after it is known.
Result<path> default_recordings_dir()
{
    path home = PELLIX_TRY(home_dir());
    path videos = videos_dir_from_user_dirs(home).value_or(home / "Videos");
    return videos / recordings_folder_name;
}

} // namespace pellix_storage::paths
