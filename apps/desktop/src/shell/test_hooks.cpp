/*
 * Answers the test switches from environment variables and one command-line argument. The
 * variables are looked up on each call, while the argument is kept in a flag by read_arguments,
 * which must run before blank_views is asked. Log records are split into lines, parsed, and
 * written to the program's log or to GLib's, depending on the target.
 */
#include "shell/test_hooks.hpp"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::shell::test_hooks {
namespace {

using pellix_core::log::Level;

std::optional<Level> level_named(std::string_view name)
{
    constexpr std::array<std::pair<std::string_view, Level>, 5> names{{
        {"TRACE", Level::Trace}, {"DEBUG", Level::Debug}, {"INFO", Level::Info}, {"WARN", Level::Warn},
        {"ERROR", Level::Error}}};
    for (const auto& [text, level] : names) {
        if (text == name)
            return level;
    }
    return std::nullopt;
}

GLogLevelFlags glib_level(Level level)
{
    // Indexed by the enum's value, so the order must follow Level. Error becomes critical because
    // GLib ends the process on G_LOG_LEVEL_ERROR.
    constexpr std::array<GLogLevelFlags, 5> levels{
        G_LOG_LEVEL_DEBUG, G_LOG_LEVEL_DEBUG, G_LOG_LEVEL_INFO, G_LOG_LEVEL_WARNING, G_LOG_LEVEL_CRITICAL};
    return levels[static_cast<std::size_t>(level)];
}

void emit(std::string_view line)
{
    const std::size_t first = line.find(' ');
    // Only the first two spaces split: "WARN glib:Gtk no theme" gives WARN, "glib:Gtk" and "no
    // theme". A line with fewer spaces is skipped.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return;
    auto level = level_named(line.substr(0, first));
    if (!level)
        return;
    const std::string target(line.substr(first + 1, second - first - 1));
    const std::string message(line.substr(second + 1));
    if (target.starts_with("glib:")) {
        const std::string domain = target.substr(5);
        // Passed through "%s", so a percent sign in the message is not taken for a format.
        g_log_structured(domain.c_str(), glib_level(*level), "MESSAGE", "%s", message.c_str());
        return;
    }
    pellix_core::log::write(*level, target, message);
}

} // namespace

std::optional<std::filesystem::path> pages_folder()
{
    const char* folder = std::getenv("PELLIX_TEST_PAGES");
    if (folder == nullptr || folder[0] == '\0')
        return std::nullopt;
    return std::filesystem::path(folder);
}

bool test_views() { return true; }

namespace {
bool blank = false; // written once before any other thread runs
}

void read_arguments(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--test-blank-views")
            blank = true;
    }
}

bool blank_views() { return blank; }

bool broken_tray_icon()
{
    const char* broken = std::getenv("PELLIX_TEST_BROKEN_TRAY_ICON");
    return broken != nullptr && broken[0] != '\0';
}

std::optional<pellix_core::time::UtcTime> log_clock()
{
    const char* text = std::getenv("PELLIX_TEST_CLOCK");
    if (text == nullptr)
        return std::nullopt;
    // A text that does not parse counts as unset.
    auto parsed = pellix_core::time::UtcTime::parse_rfc3339(text);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

void emit_log_records()
{
    const char* records = std::getenv("PELLIX_TEST_LOG_RECORDS");
    if (records == nullptr)
        return;
    std::string_view rest = records;
    while (!rest.empty()) {
        // Without a line feed `end` is npos, so substr takes the whole rest and the loop ends
        // after it. "a\nb" and "a\nb\n" both give two records.
        const std::size_t end = rest.find('\n');
        emit(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

} // namespace pellix_desktop_lib::shell::test_hooks
