/*
 * Checks the exact text telemetry is written as: fractions with five decimals, the JSON line of a
 * cursor event and of a key press, and the mapping between cursor kinds, their indices and their
 * names. The line and fraction tests compare whole strings built from literal inputs, so a change
 * of member order, spacing, rounding or escaping shows up here. The cursor lines rest on the
 * fraction form, since `x` and `y` are expected with the same five digits, negative zero included.
 * The tests share no state and touch no file.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "pellix_capture/telemetry/telemetry_lines.hpp"

namespace pellix_capture::telemetry {
namespace {

TEST(FormatFraction, FiveDigitsCorrectlyRoundedFromTheExactValue)
{
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // Neighbouring doubles sit on either side of a rounding tie, so a result that rounds the
    // decimal literal instead of the stored value fails one of the two: 0.123455 must give
    // 0.12345, and the very next double 0.12346.
    const Case cases[] = {
        // ---- plain values
        {"quarter", 0.25, "0.25000"},
        {"zero", 0.0, "0.00000"},
        {"one", 1.0, "1.00000"},
        {"right of the area", 1.04, "1.04000"},
        {"left of the area", -0.125, "-0.12500"},
        {"far outside", -3.5, "-3.50000"},
        // ---- tiny negatives keep their sign
        {"tiny negative", -0.000004, "-0.00000"},
        {"just above -0.000005", std::nextafter(-0.000005, 0.0), "-0.00000"},
        // -0.000005 is stored as -0.0000050000000000000004…, beyond the tie.
        {"-0.000005", -0.000005, "-0.00001"},
        // ---- the fifth decimal, against the stored binary value (Python's Decimal(value)):
        // 0.123455 is 0.1234549999999999952…: scaling by 1e5 first would round up to 12345.5.
        {"0.123455 lies below the tie", 0.123455, "0.12345"},
        {"the next double above 0.123455", std::nextafter(0.123455, 1.0), "0.12346"},
        // 0.123445 is 0.1234449999999999991…, its neighbour above 0.1234450000000000130….
        {"0.123445 lies below the tie", 0.123445, "0.12344"},
        {"the next double above 0.123445", std::nextafter(0.123445, 1.0), "0.12345"},
        // 0.250005 is 0.2500049999999999772…; 1.000005 is 1.0000050000000000327….
        {"0.250005", 0.250005, "0.25000"},
        {"1.000005", 1.000005, "1.00001"},
        {"0.999995 stays below one", 0.999995, "0.99999"},
        {"0.9999951 rounds up to one", 0.9999951, "1.00000"},
        {"5e-06 above the tie", 0.000005, "0.00001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_fraction(c.value), c.expected);
    }
}

TEST(FormatFraction, HugeValuesAreWrittenInFull)
{
    const std::string text = format_fraction(1e300);
    // 1e300 has 301 digits before the point; the point and five decimals add 6, so 307 characters.
    // The digits are not compared, because the nearest double is not exactly 10^300.
    EXPECT_EQ(text.size(), 301u + 6u);
    EXPECT_TRUE(text.ends_with(".00000"));
}

TEST(CursorLine, MembersInTheirOrderAndForm)
{
    struct Case {
        const char* name;
        CursorEvent event;
        const char* expected;
    };
    // The cases cover both ends of the 32-bit time, both button states as 0 and 1 rather than
    // false and true, and a negative that rounds to -0.00000. The closing line feed belongs to the
    // line.
    const Case cases[] = {
        {"example", {1234, 0.25, 0.75, false, CursorKind::Arrow},
            "{\"t\":1234,\"x\":0.25000,\"y\":0.75000,\"b\":0,\"c\":\"arrow\"}\n"},
        {"pressed, outside, last kind", {0, -0.125, 1.04, true, CursorKind::NotAllowed},
            "{\"t\":0,\"x\":-0.12500,\"y\":1.04000,\"b\":1,\"c\":\"notAllowed\"}\n"},
        {"largest time", {4294967295u, -0.000004, 0.5, false, CursorKind::IBeam},
            "{\"t\":4294967295,\"x\":-0.00000,\"y\":0.50000,\"b\":0,\"c\":\"ibeam\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursor_line(c.event), c.expected);
    }
}

TEST(CursorKindNames, FollowTheModulesOrder)
{
    // The position in this array is the index under test, so reordering it changes what is
    // checked.
    const char* names[] = {"arrow", "ibeam", "pointer", "openHand", "closedHand", "resizeLeftRight", "resizeUpDown",
        "crosshair", "notAllowed"};
    for (std::int32_t index = 0; index < 9; ++index) {
        SCOPED_TRACE(index);
        auto kind = cursor_kind_from_index(index);
        // Ends the test before an empty optional is dereferenced below.
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(cursor_kind_name(*kind), names[index]);
        // The way back from the name must reach the same kind, which closes the round trip index,
        // kind, name, kind.
        EXPECT_EQ(cursor_kind_from_name(names[index]), kind);
    }
    // One below the first index and one past the last; a tenth kind would need a longer array and
    // loop, and a new upper bound here.
    EXPECT_EQ(cursor_kind_from_index(-1), std::nullopt);
    EXPECT_EQ(cursor_kind_from_index(9), std::nullopt);
    // Names match by case: this differs from the accepted "arrow" in its first letter alone.
    EXPECT_EQ(cursor_kind_from_name("Arrow"), std::nullopt);
}

TEST(KeyLine, TextThenTimeWithTheWritersEscaping)
{
    struct Case {
        const char* name;
        KeyPress press;
        const char* expected;
    };
    // The case with \x01, \x1f and a zero byte passes its length of 3, because a string made from
    // the bare literal would end before the zero. The byte 0xFF can't occur in UTF-8, so EF BF BD,
    // the encoding of U+FFFD, is expected in its place while the symbol before it survives.
    const Case cases[] = {
        {"modifier symbols as UTF-8", {"⇧⌘S", 5120}, "{\"k\":\"⇧⌘S\",\"t\":5120}\n"},
        {"a press that is no shortcut", {"", 5230}, "{\"k\":\"\",\"t\":5230}\n"},
        {"quote", {"⌘\"", 1}, "{\"k\":\"⌘\\\"\",\"t\":1}\n"},
        {"backslash", {"⌃\\", 2}, "{\"k\":\"⌃\\\\\",\"t\":2}\n"},
        {"named control characters", {"\t\n\r\b\f", 3}, "{\"k\":\"\\t\\n\\r\\b\\f\",\"t\":3}\n"},
        {"other control characters", {std::string("\x01\x1f\0", 3), 4}, "{\"k\":\"\\u0001\\u001f\\u0000\",\"t\":4}\n"},
        {"DEL and slash stay as they are", {"\x7f/", 5}, "{\"k\":\"\x7f/\",\"t\":5}\n"},
        {"ill-formed UTF-8 replaced", {"⌘\xff", 6}, "{\"k\":\"⌘\xEF\xBF\xBD\",\"t\":6}\n"},
        {"largest time", {"⌥←", 4294967295u}, "{\"k\":\"⌥←\",\"t\":4294967295}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_line(c.press), c.expected);
    }
}

} // namespace
} // namespace pellix_capture::telemetry
