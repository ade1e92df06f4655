// Cutting clip segments at typing bursts or silences.

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_render/segments/split_segments.hpp"

namespace pellix_render::segments {
namespace {

using pellix_core::domain::editor::ClipSegment;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The largest 32-bit time, for the case where adding to a segment's start would wrap around.
constexpr std::uint32_t max_ms = 4'294'967'295u;

TEST(SplitSegments, Vectors)
{
    // One row is one call. Segments are written as start, end and speed, ranges as start and end,
    // with times in milliseconds.
    struct Case {
        const char* name;
        std::vector<ClipSegment> segments;
        // Ranges may overlap and come in any order: {4000, 6000} before {2000, 5000} still removes
        // 2000 to 6000 as one stretch.
        std::vector<TimeRange> ranges;
        SplitMode mode;
        // Used by SpeedUp alone; the Remove rows pass a value that leaves no mark on the result.
        // It is held to 16 at most and never slows a segment down.
        double speed;
        // The list after tidying, in which touching pieces of equal speed are joined again. A
        // segment at speed 8 cut at 2000 and 3000 for speed 4 keeps 8 in all three pieces, so it
        // comes back whole as {0, 10000, 8}.
        std::vector<ClipSegment> expected;
    };
    using enum SplitMode;
    // A piece of exactly 50 ms stays, one of 49 ms goes, and the sliver leaves a gap instead of
    // joining its neighbour. The last two rows guard the unsigned arithmetic: 1000 - 9000 wraps to
    // a huge length, and max_ms - 30 + 50 wraps to 19, so a length check built on either would
    // keep a segment that has to go.
    const Case cases[] = {
        // no ranges: only the tidying
        {"no ranges", {{0, 4000, 1}, {6000, 9000, 2}}, {}, Remove, 4, {{0, 4000, 1}, {6000, 9000, 2}}},
        {"touching segments of one speed merge", {{0, 5000, 1}, {5000, 9000, 1}}, {}, SpeedUp, 4, {{0, 9000, 1}}},
        {"touching segments of two speeds stay apart", {{0, 5000, 1}, {5000, 9000, 2}}, {}, SpeedUp, 4,
            {{0, 5000, 1}, {5000, 9000, 2}}},
        {"a segment shorter than 50 ms goes", {{0, 49, 1}, {100, 150, 1}}, {}, Remove, 4, {{100, 150, 1}}},
        // one range inside a segment
        {"removed", {{0, 10000, 1}}, {{2000, 3000}}, Remove, 4, {{0, 2000, 1}, {3000, 10000, 1}}},
        {"sped up", {{0, 10000, 1}}, {{2000, 3000}}, SpeedUp, 4, {{0, 2000, 1}, {2000, 3000, 4}, {3000, 10000, 1}}},
        {"a faster segment keeps its speed", {{0, 10000, 8}}, {{2000, 3000}}, SpeedUp, 4, {{0, 10000, 8}}},
        // whole segments
        {"a range over a whole segment removes it", {{0, 1000, 1}, {2000, 3000, 1}}, {{1500, 3500}}, Remove, 4,
            {{0, 1000, 1}}},
        {"a range over a whole segment speeds it up", {{0, 1000, 1}, {2000, 3000, 1}}, {{2000, 3000}}, SpeedUp, 4,
            {{0, 1000, 1}, {2000, 3000, 4}}},
        {"a range over everything", {{0, 1000, 1}}, {{0, 1000}}, Remove, 4, {}},
        // slivers
        {"an edge 30 ms inside leaves a piece that goes", {{0, 10000, 1}}, {{30, 2000}}, Remove, 4,
            {{2000, 10000, 1}}},
        {"an edge 30 ms before the end", {{0, 10000, 1}}, {{5000, 9970}}, SpeedUp, 2,
            {{0, 5000, 1}, {5000, 9970, 2}}},
        // several ranges
        {"overlapping ranges", {{0, 10000, 1}}, {{2000, 5000}, {4000, 6000}}, SpeedUp, 3,
            {{0, 2000, 1}, {2000, 6000, 3}, {6000, 10000, 1}}},
        {"overlapping ranges removed", {{0, 10000, 1}}, {{4000, 6000}, {2000, 5000}}, Remove, 3,
            {{0, 2000, 1}, {6000, 10000, 1}}},
        {"ranges across two segments", {{0, 5000, 1}, {5000, 10000, 1}}, {{4000, 6000}}, SpeedUp, 2,
            {{0, 4000, 1}, {4000, 6000, 2}, {6000, 10000, 1}}},
        {"a range outside every segment", {{0, 1000, 1}}, {{5000, 6000}}, Remove, 2, {{0, 1000, 1}}},
        // speeds
        {"a speed that is not a number keeps the segment's", {{0, 10000, 1.5}}, {{2000, 3000}}, SpeedUp,
            not_a_number, {{0, 10000, 1.5}}},
        {"an infinite speed is capped", {{0, 10000, 1}}, {{2000, 3000}}, SpeedUp, infinity,
            {{0, 2000, 1}, {2000, 3000, 16}, {3000, 10000, 1}}},
        {"a speed beyond 16 is capped", {{0, 10000, 1}}, {{2000, 3000}}, SpeedUp, 100,
            {{0, 2000, 1}, {2000, 3000, 16}, {3000, 10000, 1}}},
        {"a speed below the segment's changes nothing", {{0, 10000, 2}}, {{2000, 3000}}, SpeedUp, -5, {{0, 10000, 2}}},
        // bad input
        {"a segment ending before its start", {{9000, 1000, 1}}, {}, Remove, 4, {}},
        {"30 ms at the 32-bit limit", {{max_ms - 30, max_ms, 1}}, {}, Remove, 4, {}},
    };
    for (const Case& c : cases) {
        // Every row fails on the same line below, so the trace is what names the row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_segments(c.segments, c.ranges, c.mode, c.speed), c.expected);
    }
}

} // namespace
} // namespace pellix_render::segments
