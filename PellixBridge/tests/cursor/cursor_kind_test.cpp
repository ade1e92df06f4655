/*
 * Tests how the current cursor is turned into one of nine kinds, numbered 0 to 8. The first tests
 * cover the pure steps: looking up a name, comparing hot spot and size with a table, and trying
 * the name before the table. The last ones go through the exported C function, which finds its X
 * server through DISPLAY and answers -1 where the inner functions return no value. One of them
 * changes the root cursor of a private server and the other takes the server away.
 */
#include "cursor/cursor_kind.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "PellixBridge.h"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_bridge::cursor {
namespace {

using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;

// Theme names and CSS names for the same shape share an index. The match is exact and
// case-sensitive: "Left_ptr" and "left_ptr_watch" give no kind although "left_ptr" does.
TEST(CursorKindOfName, ThemeAndCssNames)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"left_ptr", 0}, {"default", 0}, {"arrow", 0},
        {"xterm", 1}, {"text", 1},
        {"hand2", 2}, {"hand1", 2}, {"pointer", 2},
        {"openhand", 3}, {"grab", 3},
        {"closedhand", 4}, {"grabbing", 4},
        {"sb_h_double_arrow", 5}, {"ew-resize", 5}, {"col-resize", 5},
        {"sb_v_double_arrow", 6}, {"ns-resize", 6}, {"row-resize", 6},
        {"crosshair", 7}, {"cross", 7}, {"tcross", 7},
        {"not-allowed", 8}, {"crossed_circle", 8}, {"no-drop", 8},
        // shapes outside the nine, and near misses
        {"watch", std::nullopt},
        {"left_ptr_watch", std::nullopt},
        {"Left_ptr", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kind_of_cursor_name(c.name), c.expected);
    }
}

// The hot spot may differ by less than 0.5 on each axis, while the size must agree. A spot at 4.4,
// 3.6 still matches 4, 4, but 4.5 or 3.5 on either axis does not. When several entries fit, the
// lowest index is returned, so the entry at 3 is not reached for metrics that also fit entry 1.
TEST(CursorKindOfMetrics, HotSpotWithinHalfAPointAndEqualSize)
{
    // Entries 1 and 3 are alike, as two shapes of a theme may be.
    const std::array<CursorMetrics, 4> kinds{{
        {4, 4, 17, 23},
        {12, 12, 24, 24},
        {8.1, 5.1, 16.2, 16.2},
        {12, 12, 24, 24},
    }};
    struct Case {
        const char* name;
        CursorMetrics current;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"exact", {4, 4, 17, 23}, 0},
        {"hot spot 0.4 off", {4.4, 3.6, 17, 23}, 0},
        {"hot spot 0.5 off in x", {4.5, 4, 17, 23}, std::nullopt},
        {"hot spot 0.5 off in y", {4, 3.5, 17, 23}, std::nullopt},
        {"size off by one", {4, 4, 18, 23}, std::nullopt},
        {"fractional size", {8, 5, 16.2, 16.2}, 2},
        {"two alike entries give the first", {12, 12, 24, 24}, 1},
        {"a custom cursor", {0, 0, 32, 32}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kind_of_cursor_metrics(c.current, kinds), c.expected);
    }
}

TEST(MatchCursorKind, NameFirstThenMetrics)
{
    // The metrics of like_arrow fit entry 0, yet the name "xterm" must still give 1. An unknown
    // name such as "watch" does not end the search: the metrics are tried next, and only when they
    // fail too is there no kind.
    const std::array<CursorMetrics, 2> kinds{{{4, 4, 24, 24}, {11, 12, 24, 24}}};
    const CursorMetrics like_arrow{4, 4, 24, 24};
    const CursorMetrics unlike_any{1, 1, 16, 16};
    EXPECT_EQ(match_cursor_kind("xterm", like_arrow, kinds), 1u);
    EXPECT_EQ(match_cursor_kind("watch", like_arrow, kinds), 0u);
    EXPECT_EQ(match_cursor_kind(std::nullopt, like_arrow, kinds), 0u);
    EXPECT_EQ(match_cursor_kind("watch", unlike_any, kinds), std::nullopt);
    EXPECT_EQ(match_cursor_kind(std::nullopt, unlike_any, kinds), std::nullopt);
}

// The root cursor belongs to the whole server, so each case sets it on a display of the test's
// own, where nothing but the root is under the pointer.
TEST(CursorKind, FollowsTheRootCursor)
{
    pellix_testing::require_display();
    auto display = PrivateDisplay::start();
    ASSERT_TRUE(display) << display.error();
    // The exported function takes no display argument, so the variable is what leads it to the
    // private server. Declared after the display, this object is destroyed before it.
    ScopedEnvironment on_display("DISPLAY", display->name());

    struct Case {
        std::vector<std::string> xsetroot;
        std::int32_t expected;
    };
    // The order matters: "xterm" comes back after the unnamed cursor, so an answer kept from an
    // earlier image, including -1, has to give way when the cursor changes.
    const std::vector<Case> cases = {
        {{"-cursor_name", "xterm"}, 1},
        {{"-cursor_name", "left_ptr"}, 0},
        {{"-cursor_name", "hand2"}, 2},
        {{"-cursor_name", "sb_v_double_arrow"}, 6},
        // the server's own cursor, a shape without a name like an application's brush
        {{"-def"}, -1},
        {{"-cursor_name", "xterm"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xsetroot.back());
        // The tool gets the display name separately, so it sets the cursor on the same server that
        // the function then asks.
        std::vector<std::string> argv{"xsetroot"};
        argv.insert(argv.end(), c.xsetroot.begin(), c.xsetroot.end());
        auto ran = pellix_testing::run_display_tool(argv, display->name());
        ASSERT_TRUE(ran) << ran.error();
        // A failed expectation does not end the loop, so the second call and the remaining cursors
        // are still checked.
        EXPECT_EQ(pellix_cursor_kind(), c.expected);
        // Asked again, the cached answer for the same image.
        EXPECT_EQ(pellix_cursor_kind(), c.expected);
    }
}

TEST(CursorKind, NoDisplayIsNoKind)
{
    // Required although neither case below uses a working display.
    pellix_testing::require_display();
    {
        // The inner scope ends this setting before the next one starts, so a display name that
        // leads nowhere and a variable that is not set are tested apart.
        ScopedEnvironment absent("DISPLAY", std::string(pellix_testing::absent_display));
        EXPECT_EQ(pellix_cursor_kind(), -1);
    }
    ScopedEnvironment unset("DISPLAY", std::nullopt);
    EXPECT_EQ(pellix_cursor_kind(), -1);
}

} // namespace
} // namespace pellix_bridge::cursor
