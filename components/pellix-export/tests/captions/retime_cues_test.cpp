// Caption cues moved onto the edited timeline.

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_export/captions/retime_cues.hpp"

namespace pellix_export::captions {
namespace {

using job::RetimedCue;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::Speaker;

// The speaker is fixed because a retimed cue is compared by its times and text alone.
CaptionCue cue(std::uint32_t start, std::uint32_t end, std::string text)
{
    return {start, end, Speaker::You, std::move(text)};
}

TEST(RetimeCues, Table)
{
    const std::string long_text = "this caption is far too long to fit one line on the screen";
    // Results are compared exactly and in order, so a row also fixes how pieces are sorted and
    // whether they are joined.
    struct Case {
        const char* name;
        std::vector<ClipSegment> segments;
        std::vector<CaptionCue> cues;
        std::vector<RetimedCue> want;
    };
    // In the sorting row, recording 5000 to 6000 plays first, so "late" gives the pieces 0 to 1000
    // and 1000 to 2000. They touch and have the same text, yet stay apart, with "early" between
    // them in the list. In the speed 0 row the inverted segment takes up no output time, so the
    // next one starts at 0 and 5 ms at speed 0.01 last 500 ms.
    const std::vector<Case> cases{
        {"one whole segment keeps the times and wraps long texts", {{0, 60'000, 1}},
            {cue(1000, 2500, "short"), cue(3000, 5000, long_text)},
            {{1000, 2500, "short"}, {3000, 5000, "this caption is far too long\nto fit one line on the screen"}}},
        {"speed 2 halves the times", {{0, 10'000, 2}}, {cue(4000, 6000, "a")}, {{2000, 3000, "a"}}},
        {"a cue across a cut is split and joined again", {{0, 5000, 1}, {8000, 12'000, 1}},
            {cue(4000, 9000, "across")}, {{4000, 6000, "across"}}},
        {"a cue inside the cut is gone", {{0, 5000, 1}, {8000, 12'000, 1}}, {cue(5500, 7500, "cut")}, {}},
        {"different cues that touch stay apart", {{0, 10'000, 1}}, {cue(1000, 2000, "one"), cue(2000, 3000, "two")},
            {{1000, 2000, "one"}, {2000, 3000, "two"}}},
        {"the same text twice in a row with a gap stays apart", {{0, 10'000, 1}},
            {cue(1000, 2000, "yes"), cue(2001, 3000, "yes")}, {{1000, 2000, "yes"}, {2001, 3000, "yes"}}},
        {"pieces are sorted by output start, equal starts in cue order", {{5000, 6000, 1}, {0, 1000, 1}},
            {cue(0, 6000, "late"), cue(5000, 5500, "early")},
            {{0, 1000, "late"}, {0, 500, "early"}, {1000, 2000, "late"}}},
        {"fractions are kept", {{0, 1000, 3}}, {cue(0, 100, "f")}, {{0, 100.0 / 3, "f"}}},
        {"speed 0 is read as 0.01 and an inverted segment left out", {{900, 100, 1}, {0, 10, 0}},
            {cue(0, 5, "slow")}, {{0, 500, "slow"}}},
        {"no segments, no cues", {}, {cue(0, 100, "x")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not fatal, so one wrong row does not hide the results of the rows after it.
        EXPECT_EQ(retime_cues(c.cues, c.segments), c.want);
    }
}

} // namespace
} // namespace pellix_export::captions
