/*
 * Checks which pointer readings become recorded lines: a move past a threshold, a button change or
 * a newly known kind gives one, and a reading that repeats the last line gives none. Each case is
 * a list of steps replayed in order on a fresh CursorChanges, so state carries from step to step
 * but not from case to case. A kind step returns nothing to check; its effect shows in the
 * readings after it.
 */
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "telemetry/cursor_changes.hpp"

namespace pellix_capture::telemetry {
namespace {

// One sampling round: an optional kind answer, then a reading and the line it should give.
struct Kind {
    // In the cases below 0 stands for arrow, 1 for I-beam and 2 for pointer, while -1, 9 and the
    // smallest int32 count as unknown.
    std::int32_t index;
};
struct Reading {
    double x;
    double y;
    bool button;
    std::optional<CursorKind> line_kind; // none: no line expected
};
using Step = std::variant<Kind, Reading>;

struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr auto no_line = std::nullopt;

void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    CursorChanges changes;
    std::uint32_t t = 0;
    for (const Step& step : c.steps) {
        if (const auto* kind = std::get_if<Kind>(&step)) {
            changes.observe_kind(kind->index);
            continue;
        }
        const auto& reading = std::get<Reading>(step);
        SCOPED_TRACE(testing::Message() << "round " << t << " at " << reading.x << ", " << reading.y);
        std::optional<CursorEvent> line = changes.line_for(t, reading.x, reading.y, reading.button);
        if (!reading.line_kind) {
            EXPECT_EQ(line, std::nullopt);
        } else {
            // The extra parentheses keep the macro from splitting the braced event at its commas.
            EXPECT_EQ(line, (CursorEvent{t, reading.x, reading.y, reading.button, *reading.line_kind}));
        }
        // Counts readings with or without a line, but not kind steps. The expected event carries
        // this number, so a line stamped with an earlier reading's time fails.
        ++t;
    }
}

constexpr CursorKind arrow = CursorKind::Arrow;
constexpr CursorKind ibeam = CursorKind::IBeam;

TEST(CursorChanges, MovesBeyondTheThreshold)
{
    // The limit holds for each axis by itself: -0.0002 in both x and y is about 0.00028 away in a
    // straight line, yet gives no line. Starting from 0 keeps the difference at exactly 0.0002,
    // where starting from 0.5 would bring in rounding.
    const Case cases[] = {
        {"a still pointer gives one line",
            {Reading{0.5, 0.5, false, arrow}, Reading{0.5, 0.5, false, no_line}, Reading{0.5, 0.5, false, no_line}}},
        {"the first reading is written even at the origin", {Reading{0, 0, false, arrow}}},
        {"exactly 0.0002 is no move",
            {Reading{0, 0, false, arrow}, Reading{0.0002, 0, false, no_line}, Reading{0, 0.0002, false, no_line},
                Reading{-0.0002, -0.0002, false, no_line}}},
        {"0.00021 is a move, in x or y",
            {Reading{0, 0, false, arrow}, Reading{0.00021, 0, false, arrow},
                Reading{0.00021, -0.00000001, false, no_line}, Reading{0.00021, -0.00021, false, arrow}}},
        // Compared with the last written position, so a slow drift is written once it adds up.
        {"small steps add up",
            {Reading{0, 0, false, arrow}, Reading{0.00015, 0, false, no_line}, Reading{0.0003, 0, false, arrow}}},
        {"outside the area too", {Reading{-0.5, 1.5, false, arrow}, Reading{-0.5003, 1.5, false, arrow}}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(CursorChanges, ButtonChanges)
{
    run({"press and release without moving",
        {Reading{0.5, 0.5, false, arrow}, Reading{0.5, 0.5, true, arrow}, Reading{0.5, 0.5, true, no_line},
            Reading{0.5, 0.5, false, arrow}}});
}

TEST(CursorChanges, KindChanges)
{
    // Having no kind yet is a state apart from knowing arrow: readings show arrow in both, but
    // passing from one to the other still gives a line.
    const Case cases[] = {
        {"arrow until a kind is known, then a line for the first known one",
            {Reading{0.5, 0.5, false, arrow}, Kind{1}, Reading{0.5, 0.5, false, ibeam},
                Reading{0.5, 0.5, false, no_line}}},
        {"a first known arrow still writes a line",
            {Reading{0.5, 0.5, false, arrow}, Kind{0}, Reading{0.5, 0.5, false, arrow}}},
        {"an unknown shape keeps the last known kind",
            {Kind{1}, Reading{0.5, 0.5, false, ibeam}, Kind{-1}, Reading{0.5, 0.5, false, no_line},
                Reading{0.6, 0.5, false, ibeam}, Kind{9}, Kind{-2147483647 - 1}, Reading{0.7, 0.5, false, ibeam}}},
        {"an unknown shape before any kind stays arrow",
            {Kind{-1}, Reading{0.5, 0.5, false, arrow}, Reading{0.5, 0.5, false, no_line}}},
        {"the same kind asked again writes nothing",
            {Kind{2}, Reading{0.5, 0.5, false, CursorKind::Pointer}, Kind{2}, Reading{0.5, 0.5, false, no_line}}},
    };
    for (const Case& c : cases)
        run(c);
}

} // namespace
} // namespace pellix_capture::telemetry
