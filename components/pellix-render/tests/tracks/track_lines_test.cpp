// How the editor reads telemetry lines back: which forms are taken, which are skipped.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/json/parse.hpp"
#include "pellix_render/tracks/cursor_track.hpp"
#include "pellix_render/tracks/flat_line.hpp"
#include "pellix_render/tracks/keys_track.hpp"
#include "pellix_testing/decimal_comma_locale.hpp"

// Telemetry text is checked at two levels: single lines, which become an event, a press or
// nothing, and whole texts, which become tracks sorted by time. A line that cannot be used is an
// empty optional, not an error, and does not disturb its neighbours. The last test sets the quick
// flat reader against the general JSON parser: whatever the quick one takes must give the same
// value, and read_track_line must accept exactly the lines the parser accepts. All of it can also
// run under a decimal-comma locale, which must not change how numbers are read.
PELLIX_DECIMAL_COMMA_ENVIRONMENT();

namespace pellix_render::tracks {
namespace {

TEST(DecimalCommaLocale, IsInForceWhenAsked)
{
    // An ordinary run does not ask for the locale, so the test is skipped there rather than
    // failed.
    if (std::getenv("PELLIX_TEST_DECIMAL_COMMA") == nullptr)
        GTEST_SKIP() << "runs in the decimal_comma_locale entry";
    // This catches a run that asked for the locale but did not get it; the other tests would then
    // pass without showing anything about decimal commas.
    ASSERT_TRUE(pellix_testing::decimal_comma_in_force());
    // What a reader that used the process locale would get wrong.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);
    char printed[16];
    // Both directions are covered: strtod above stops at the point and returns the 0 before it,
    // and snprintf here writes a comma.
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    EXPECT_STREQ(printed, "0,5");
}

// The defaults are what a line without "b" and "c" must yield, not pressed and no kind, so an
// expected event can leave out the same fields as its line.
CursorEvent event(std::uint32_t t, double x, double y, bool b = false, std::optional<std::string> c = std::nullopt)
{
    return CursorEvent{t, x, y, b, std::move(c)};
}

TEST(CursorTrackLines, FormsTakenAndSkipped)
{
    // An empty `expected` means that the line is skipped.
    struct Case {
        const char* name;
        std::string line;
        std::optional<CursorEvent> expected;
    };
    // The time is a whole number in 32 unsigned bits: 4294967295 is taken, while 4294967296 and
    // even 5.0 are skipped. The button is an integer from 0 to 255, where 0 is up. Coordinates are
    // not limited to 0 to 1, as 1.5 and -0.5 pass unchanged. An array holds t, x, y, b and c by
    // position, and the last two may be left out. Objects ignore unknown keys, but an array with a
    // sixth element is skipped.
    const Case cases[] = {
        // objects
        {"as the recorder writes it", R"({"t":1234,"x":0.25000,"y":0.75000,"b":0,"c":"arrow"})",
            event(1234, 0.25, 0.75, false, "arrow")},
        {"button and kind left out", R"({"t":5,"x":0.5,"y":0.5})", event(5, 0.5, 0.5)},
        {"any button value but 0 is pressed", R"({"t":5,"x":0.5,"y":0.5,"b":7})", event(5, 0.5, 0.5, true)},
        {"255 is still a button", R"({"t":5,"x":0.5,"y":0.5,"b":255})", event(5, 0.5, 0.5, true)},
        {"kind null", R"({"t":5,"x":0.5,"y":0.5,"c":null})", event(5, 0.5, 0.5)},
        {"keys in any order, unknown ones ignored", R"({"c":"ibeam","extra":[1,{"a":2}],"y":-0.5,"x":1.5,"t":9})",
            event(9, 1.5, -0.5, false, "ibeam")},
        {"whole and exponent coordinates", R"({"t":0,"x":1,"y":2.5e-1})", event(0, 1, 0.25)},
        {"white space around the value", " \t{\"t\":5,\"x\":0.5,\"y\":0.5} \t", event(5, 0.5, 0.5)},
        {"the largest time", R"({"t":4294967295,"x":0,"y":0})", event(4'294'967'295u, 0, 0)},
        // arrays
        {"array of three", "[5,0.5,0.5]", event(5, 0.5, 0.5)},
        {"array of five", R"([5, 0.5, 0.5, 1, "ibeam"])", event(5, 0.5, 0.5, true, "ibeam")},
        {"array with a null kind", "[5,0.5,0.5,0,null]", event(5, 0.5, 0.5)},
        // skipped
        {"button true", R"({"t":5,"x":0.5,"y":0.5,"b":true})", std::nullopt},
        {"button negative", R"({"t":5,"x":0.5,"y":0.5,"b":-1})", std::nullopt},
        {"button fractional", R"({"t":5,"x":0.5,"y":0.5,"b":1.5})", std::nullopt},
        {"button above 255", R"({"t":5,"x":0.5,"y":0.5,"b":256})", std::nullopt},
        {"negative time", R"({"t":-1,"x":0,"y":0})", std::nullopt},
        {"fractional time", R"({"t":5.0,"x":0,"y":0})", std::nullopt},
        {"time beyond 32 bits", R"({"t":4294967296,"x":0,"y":0})", std::nullopt},
        {"y missing", R"({"t":5,"x":0.5})", std::nullopt},
        {"coordinate as text", R"({"t":5,"x":"0.5","y":0.5})", std::nullopt},
        {"kind not text", R"({"t":5,"x":0.5,"y":0.5,"c":3})", std::nullopt},
        {"repeated key", R"({"t":5,"x":0.5,"y":0.5,"x":0.6})", std::nullopt},
        {"text after the value", R"({"t":5,"x":0.5,"y":0.5} x)", std::nullopt},
        {"two values", R"({"t":5,"x":0.5,"y":0.5}{"t":6,"x":0.5,"y":0.5})", std::nullopt},
        {"cut short", R"({"t":5,"x":0.5,"y":0.)", std::nullopt},
        {"decimal comma", R"({"t":5,"x":0,5,"y":0.5})", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", "   ", std::nullopt},
        {"a number", "5", std::nullopt},
        {"array too short", "[5,0.5]", std::nullopt},
        {"array too long", R"([5,0.5,0.5,0,"arrow",1])", std::nullopt},
        {"array with a pressed boolean", "[5,0.5,0.5,true]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursor_event_from_line(c.line), c.expected);
    }
}

TEST(KeysTrackLines, FormsTakenAndSkipped)
{
    struct Case {
        const char* name;
        std::string line;
        std::optional<KeyPress> expected;
    };
    const Case cases[] = {
        {"as the recorder writes it", R"({"k":"⇧⌘S","t":5120})", KeyPress{5120, "⇧⌘S"}},
        {"a press kept for its time", R"({"t":10,"k":""})", KeyPress{10, ""}},
        {"escapes", R"({"t":1,"k":"Ctrl+\"\u00e9"})", KeyPress{1, "Ctrl+\"é"}},
        {"unknown key", R"({"t":1,"k":"A","x":[]})", KeyPress{1, "A"}},
        {"array", R"([7,"Ctrl+C"])", KeyPress{7, "Ctrl+C"}},
        {"text missing", R"({"t":1})", std::nullopt},
        {"time missing", R"({"k":"A"})", std::nullopt},
        {"text null", R"({"t":1,"k":null})", std::nullopt},
        {"repeated text", R"({"t":1,"k":"A","k":"B"})", std::nullopt},
        {"array of one", "[7]", std::nullopt},
        {"array of three", R"([7,"A",1])", std::nullopt},
        {"time as text", R"({"t":"7","k":"A"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_press_from_line(c.line), c.expected);
    }
}

TEST(CursorTrackLines, LinesAreCutAtLineFeedsAndSortedStably)
{
    // The times arrive as 30, 10, 30, 20, 10 among blank and unreadable lines. The x values tell
    // equal times apart: 0.1 must stay before 0.11 and 0.3 before 0.31, so an unstable sort would
    // show. The last line has no line feed but is complete, so it counts.
    const std::string text = "{\"t\":30,\"x\":0.3,\"y\":0}\r\n"
                             "\n"
                             "not json\n"
                             "{\"t\":10,\"x\":0.1,\"y\":0}\n"
                             "[30,0.31,0]\r\n"
                             "   \n"
                             "{\"t\":20,\"x\":0.2,\"y\":0}\n"
                             "[10,0.11,0,1]";
    // Values such as 0.1 and 0.31 have no exact double and are compared with ==, so the reader
    // must arrive at the same nearest double as these literals.
    const CursorTrack expected{
        event(10, 0.1, 0), event(10, 0.11, 0, true), event(20, 0.2, 0), event(30, 0.3, 0), event(30, 0.31, 0)};
    EXPECT_EQ(cursor_track_from_text(text), expected);

    // A carriage return and line feed read as the line alone.
    EXPECT_EQ(cursor_track_from_text("{\"t\":5,\"x\":0.5,\"y\":0.5}\r\n"), cursor_track_from_text("{\"t\":5,\"x\":0.5,\"y\":0.5}"));
    EXPECT_EQ(cursor_track_from_text(""), CursorTrack{});
    EXPECT_EQ(cursor_track_from_text("\n\n"), CursorTrack{});
}

TEST(KeysTrackLines, EveryTimeCountsButOnlyTextsArePresses)
{
    struct Case {
        const char* name;
        std::string text;
        KeysTrack expected;
    };
    // In the second case the times arrive as 50, 5, 50, 1 and come out as 1, 5, 50, 50, with the
    // duplicate kept. The empty text at 5 adds a time but no press, and B stays before A because
    // file order, not the text, settles ties. In the last case {} is valid JSON but has neither
    // time nor text, so it is skipped like the broken line.
    const Case cases[] = {
        {"a press without text, then one with", "{\"t\":10,\"k\":\"\"}\n{\"t\":20,\"k\":\"Ctrl+S\"}\n",
            KeysTrack{{{20, "Ctrl+S"}}, {10, 20}}},
        {"out of order, equal times in file order",
            "{\"t\":50,\"k\":\"B\"}\n{\"t\":5,\"k\":\"\"}\r\n{\"t\":50,\"k\":\"A\"}\nbad\n[1,\"C\"]",
            KeysTrack{{{1, "C"}, {50, "B"}, {50, "A"}}, {1, 5, 50, 50}}},
        {"only bad lines", "x\n{}\n", KeysTrack{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_track_from_text(c.text), c.expected);
    }
}

} // namespace
} // namespace pellix_render::tracks

namespace pellix_render::tracks {
namespace {

// The quick reader takes what it can and must read it exactly as the general reader does.
TEST(FlatTrackLines, AgreeWithTheGeneralReader)
{
    struct Case {
        const char* name;
        std::string line;
        bool quick; // the quick reader takes it
    };
    // The quick reader takes one flat object or array of plain scalars. A repeated key passes
    // here, although a cursor or keys line with one is skipped, so that refusal comes after
    // parsing. Integers just outside 64 bits, such as 18446744073709551616, are taken too and must
    // equal what the general parser makes of them. The NUL case passes its length of 8 explicitly,
    // since a string built from the literal alone would end before the NUL.
    const Case cases[] = {
        {"a pointer line", R"({"t":1234,"x":0.25000,"y":0.75000,"b":0,"c":"arrow"})", true},
        {"an array", R"([5, 0.5, -0.5, 1, null])", true},
        {"white space everywhere", " \t{ \"t\" : 5 , \"x\" :\r0.5 }\t", true},
        {"every scalar", R"({"a":true,"b":false,"c":null,"d":-0,"e":-12,"f":1e2,"g":-1.5E-3,"h":0.0})", true},
        {"a repeated key", R"({"t":1,"t":2})", true},
        {"empty object", "{}", true},
        {"empty array", "[ ]", true},
        {"an integer beyond 64 bits", R"({"t":18446744073709551616})", true},
        {"a negative beyond 64 bits", R"({"t":-9223372036854775809})", true},
        {"the largest integer", R"({"t":18446744073709551615})", true},
        // left to the general reader, which takes them
        {"an escape", R"({"k":"a\"b"})", false},
        {"text outside ASCII", R"({"k":"⇧⌘S","t":1})", false},
        {"a nested value", R"({"t":1,"extra":[1,2]})", false},
        {"a byte order mark", "\xEF\xBB\xBF{\"t\":1}", false},
        {"a number beyond a double", R"({"t":1e400})", false},
        // left to the general reader, which refuses them
        {"a leading zero", R"({"t":01})", false},
        {"a bare minus", R"({"t":-})", false},
        {"a point without digits", R"({"t":1.})", false},
        {"an exponent without digits", R"({"t":1e+})", false},
        {"a word cut short", R"({"b":tru})", false},
        {"a word run on", R"({"b":truex})", false},
        {"a missing colon", R"({"t" 1})", false},
        {"a trailing comma", R"({"t":1,})", false},
        {"a trailing comma in an array", "[1,]", false},
        {"text after", R"({"t":1} 2)", false},
        {"unclosed", R"({"t":1)", false},
        {"unclosed text", R"({"c":"arr)", false},
        {"a control character", "{\"c\":\"a\tb\"}", false},
        {"a scalar", "5", false},
        {"a single quote", "{'t':1}", false},
        {"a NUL after", std::string("{\"t\":1}\0", 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quick = read_flat_line(c.line);
        // This fails in both directions: a line newly taken by the quick reader breaks the table
        // just as a line no longer taken does.
        EXPECT_EQ(quick.has_value(), c.quick);
        const auto general = pellix_core::json::parse(c.line);
        // The general parser runs on every case, including those the quick reader leaves, because
        // it is the reference for both checks below.
        if (quick) {
            // A line that only the quick reader accepts is a failure in itself, and the general
            // result must not be dereferenced then.
            ASSERT_TRUE(general.has_value()) << general.error().display();
            EXPECT_EQ(*quick, *general);
        }
        // Whichever reader served the line, acceptance must match the general parser: the escape
        // case is not quick but must still be read, and the leading zero must be refused. Only
        // acceptance is compared here, not the value.
        EXPECT_EQ(read_track_line(c.line).has_value(), general.has_value());
    }
}

} // namespace
} // namespace pellix_render::tracks
