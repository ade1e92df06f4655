/*
 * Composes the version text from a fixed prefix and a system name, taken from the os-release files
 * or, if they give none, from the kernel.
 */
#include "runtime/version.hpp"

#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iterator>

namespace pellix_bridge::runtime {
namespace {

constexpr std::string_view pretty_name_key = "PRETTY_NAME=";

std::string unquoted(std::string_view value)
{
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (quoted)
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string read_file(const char* path)
{
    // A file that cannot be opened reads as empty text, which holds no name, so the caller moves
    // on to the next path.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// os-release(5): /etc/os-release wins, /usr/lib/os-release is the fallback.
std::string system_pretty_name()
{
    constexpr std::array paths{"/etc/os-release", "/usr/lib/os-release"};
    for (const char* path : paths) {
        std::string name = pretty_name_of(read_file(path));
        if (!name.empty())
            return name;
    }
    return {};
}

std::string kernel_name()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return std::string(names.sysname) + " " + names.release;
}

} // namespace

std::string pretty_name_of(std::string_view os_release)
{
    while (!os_release.empty()) {
        std::size_t end = os_release.find('\n');
        std::string_view line = os_release.substr(0, end);
        if (line.starts_with(pretty_name_key))
            return unquoted(line.substr(pretty_name_key.size()));
        // A last line without a newline must stop here: `end + 1` would wrap to 0, remove nothing
        // and loop forever.
        if (end == std::string_view::npos)
            break;
        os_release.remove_prefix(end + 1);
    }
    return {};
}

std::string bridge_version_text()
{
    std::string name = system_pretty_name();
    // If uname fails too, the result is the prefix alone.
    if (name.empty())
        name = kernel_name();
    return std::string(version_prefix) + name;
}

} // namespace pellix_bridge::runtime
