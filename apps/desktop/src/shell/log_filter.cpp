#include "shell/log_filter.hpp"

#include <algorithm>
#include <array>

#include "pellix_core/json/utf8.hpp"

namespace pellix_desktop_lib::shell {
namespace {

bool is_level_name(std::string_view name)
{
    constexpr std::array<std::string_view, 6> names{"trace", "debug", "info", "warn", "error", "off"};
    return std::ranges::find(names, name) != names.end();
}

std::string lower(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return lowered;
}

// "level" or "prefix=level" with the level lower-cased; none when the piece does not parse.
std::optional<std::string> directive(std::string_view piece)
{
    const std::size_t equals = piece.find('=');
    const std::string_view prefix = equals == std::string_view::npos ? std::string_view() : piece.substr(0, equals);
    const std::string level = lower(equals == std::string_view::npos ? piece : piece.substr(equals + 1));
    if (!is_level_name(level) || (equals != std::string_view::npos && prefix.empty()))
        return std::nullopt;
    return equals == std::string_view::npos ? level : std::string(prefix) + "=" + level;
}

} // namespace

std::string log_filter_directives(std::optional<std::string_view> variable)
{
    if (!variable || !pellix_core::json::is_valid_utf8(*variable))
        return std::string(default_log_filter);
    std::string directives = "off";
    std::string_view rest = *variable;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (piece.empty())
            continue;
        auto parsed = directive(piece);
        if (!parsed)
            return std::string(default_log_filter);
        directives.append(",").append(*parsed);
    }
    return directives;
}

} // namespace pellix_desktop_lib::shell
