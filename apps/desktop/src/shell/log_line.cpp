#include "shell/log_line.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

namespace pellix_desktop_lib::shell {
namespace {

using pellix_core::log::Level;

std::string_view padded_level(Level level)
{
    constexpr std::array<std::string_view, 5> names{"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};
    return names[static_cast<std::size_t>(level)];
}

std::string_view level_colour(Level level)
{
    constexpr std::array<std::string_view, 5> colours{"\x1b[35m", "\x1b[34m", "\x1b[32m", "\x1b[33m", "\x1b[31m"};
    return colours[static_cast<std::size_t>(level)];
}

constexpr std::string_view dim = "\x1b[2m";
constexpr std::string_view reset = "\x1b[0m";

// Years outside 0 to 9999 cannot come from the system clock, so four digits always suffice.
std::string utc_stamp(pellix_core::time::UtcTime time)
{
    const std::time_t seconds = static_cast<std::time_t>(time.unix_seconds());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, time.nanoseconds() / 1000);
}

} // namespace

std::string format_log_line(pellix_core::time::UtcTime time, const pellix_core::log::Record& record, Colour colour)
{
    const bool coloured = colour == Colour::Ansi;
    std::string line;
    line.reserve(64 + record.target.size() + record.message.size());
    if (coloured)
        line.append(dim);
    line.append(utc_stamp(time));
    if (coloured)
        line.append(reset);
    line.push_back(' ');
    if (coloured)
        line.append(level_colour(record.level));
    line.append(padded_level(record.level));
    if (coloured)
        line.append(reset);
    line.push_back(' ');
    if (coloured)
        line.append(dim);
    line.append(record.target).append(":");
    if (coloured)
        line.append(reset);
    line.push_back(' ');
    line.append(record.message);
    for (const auto& field : record.fields)
        line.append(" ").append(field.key).append("=").append(field.value);
    line.push_back('\n');
    return line;
}

} // namespace pellix_desktop_lib::shell
