/*
 * Works on the path's text alone and does not look at the disk. Both public functions first reduce
 * the path to its last real component and then split that at its last dot, so stem and extension
 * come from the same name. The helpers return views into the caller's path; only the final results
 * are copied into new strings.
 */
#include "commands/frame/file_names.hpp"

#include <string_view>
#include <utility>

namespace pellix_desktop_lib::commands::frame {
namespace {

std::optional<std::string_view> file_name(std::string_view path)
{
    for (;;) {
        while (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        if (path.empty())
            return std::nullopt;
        // "a/b/./" first loses its slash, then "." is skipped by cutting the path to "a/b", and
        // the next round returns "b".
        const std::size_t slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last == "..")
            return std::nullopt;
        if (last != ".")
            return last;
        // "a/." names "a"; a lone "." names nothing.
        if (slash == std::string_view::npos)
            return std::nullopt;
        path = path.substr(0, slash);
    }
}

// The stem and, when there is one, the extension.
std::pair<std::string_view, std::optional<std::string_view>> split_at_last_dot(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts: ".a.b" has it at index 2 and splits into ".a" and "b".
    if (dot == std::string_view::npos || dot == 0)
        return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

} // namespace

std::optional<std::string> file_stem(const std::filesystem::path& path)
{
    const auto name = file_name(path.native());
    if (!name)
        return std::nullopt;
    return std::string(split_at_last_dot(*name).first);
}

std::optional<std::string> file_extension(const std::filesystem::path& path)
{
    const auto name = file_name(path.native());
    if (!name)
        return std::nullopt;
    // For "foo." this is present but empty, so the caller gets an empty string rather than
    // nullopt.
    const auto extension = split_at_last_dot(*name).second;
    if (!extension)
        return std::nullopt;
    return std::string(*extension);
}

} // namespace pellix_desktop_lib::commands::frame
