/*
 * Runs match_window over a table of candidate lists and compares the index it returns, or none. A
 * window is sought by frame first, and only when no frame fits by its exact title. Within either
 * step the earliest candidate wins.
 */
#include "windows/window_match.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pellix_bridge::windows {
namespace {

TEST(WindowMatch, FirstByFrameWithSlackThenByExactTitle)
{
    const Frame bounds{100, 100, 800, 600};
    // Far outside the slack around `bounds`, so candidates placed here can be found only by title.
    const Frame elsewhere{900, 700, 300, 200};
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::vector<CandidateWindow> candidates;
        std::optional<std::size_t> expected;
    };
    // The cases sit on both edges of the slack. A first coordinate of 104 against 100 matches and
    // 105 does not; a width of 803 against 800 matches and 804 does not, although that window's
    // first coordinate is only 2 off. A candidate without a frame can still be found by its title.
    const Case cases[] = {
        // by frame
        {"the same frame", std::nullopt, {{Frame{100, 100, 800, 600}, std::nullopt}}, 0},
        {"2 off on every side, widths 3 apart", std::nullopt, {{Frame{98, 102, 803, 598}, std::nullopt}}, 0},
        {"4 off on one side is still inside both slacks", std::nullopt, {{Frame{104, 100, 800, 600}, std::nullopt}}, 0},
        {"5 off on one side is not", std::nullopt, {{Frame{105, 100, 800, 600}, std::nullopt}}, std::nullopt},
        {"widths 4 apart do not match", std::nullopt, {{Frame{98, 100, 804, 600}, std::nullopt}}, std::nullopt},
        {"of two windows with the same frame, the first", std::nullopt,
            {{elsewhere, std::nullopt}, {bounds, std::nullopt}, {bounds, std::nullopt}}, 1},
        {"a window whose frame is unreadable is skipped", std::nullopt,
            {{std::nullopt, std::nullopt}, {bounds, std::nullopt}}, 1},
        // by title
        {"no frame match and no name: not found, whatever the titles", std::nullopt,
            {{elsewhere, std::string("Notes")}}, std::nullopt},
        {"no frame match: the first window with the exact title", std::string("Notes"),
            {{elsewhere, std::string("Other")}, {std::nullopt, std::string("Notes")}, {elsewhere, std::string("Notes")}}, 1},
        {"titles are compared exactly", std::string("Notes"), {{elsewhere, std::string("notes")}}, std::nullopt},
        {"a frame match wins over an earlier title match", std::string("Notes"),
            {{elsewhere, std::string("Notes")}, {bounds, std::string("Other")}}, 1},
        {"an owner without windows", std::string("Notes"), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_window(bounds, c.title, c.candidates), c.expected);
    }
}

} // namespace
} // namespace pellix_bridge::windows
