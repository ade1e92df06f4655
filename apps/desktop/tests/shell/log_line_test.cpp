/*
 * Compares whole lines from format_log_line with their exact text for one fixed time, across
 * levels, fields and colour.
 */
#include "shell/log_line.hpp"

#include <gtest/gtest.h>

namespace pellix_desktop_lib::shell {
namespace {

using pellix_core::log::Field;
using pellix_core::log::Level;
using pellix_core::time::UtcTime;

TEST(LogLine, LevelsAreRightAlignedAndFieldsFollowTheMessage)
{
    // The cases hold spans that only refer to this vector, so it must outlive them.
    const std::vector<Field> fields{{"path", "/home/a b/x.pellix"}, {"count", "2"}};
    struct Case {
        Level level;
        std::span<const Field> fields;
        Colour colour;
        const char* expected;
    };
    // Levels are padded to five characters, so INFO and WARN gain a leading space, which lies
    // inside the coloured part. Field values are written as they are: the path with a space gets
    // no quotes.
    const Case cases[] = {
        {Level::Info, {}, Colour::Off, "2026-01-02T03:04:05.000007Z  INFO pellix_desktop_lib: message\n"},
        {Level::Trace, {}, Colour::Off, "2026-01-02T03:04:05.000007Z TRACE pellix_desktop_lib: message\n"},
        {Level::Error, fields, Colour::Off,
            "2026-01-02T03:04:05.000007Z ERROR pellix_desktop_lib: message path=/home/a b/x.pellix count=2\n"},
        // Colour marks the time and target dim and the level by severity.
        {Level::Warn, fields, Colour::Ansi,
            "\x1b[2m2026-01-02T03:04:05.000007Z\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mpellix_desktop_lib:\x1b[0m "
            "message path=/home/a b/x.pellix count=2\n"},
    };
    // 7,999 ns: the fraction is truncated to microseconds, never rounded up.
    const UtcTime time = UtcTime::from_unix(1'767'323'045, 7'999);
    for (const Case& c : cases)
        EXPECT_EQ(format_log_line(time, {c.level, "pellix_desktop_lib", "message", c.fields}, c.colour), c.expected);
}

} // namespace
} // namespace pellix_desktop_lib::shell
