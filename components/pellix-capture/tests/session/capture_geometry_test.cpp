/*
 * Checks the arithmetic behind a capture's size and position: points times scale become even pixel
 * sizes, and a requested area is cut down to its display or refused with a message. Each test
 * walks a table of its own and passes every row to one function, so a new case is a new row. The
 * tests share no state and start no session.
 */
#include "pellix_capture/session/capture_geometry.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace pellix_capture::session {
namespace {

using Area = pellix_core::domain::recording::CaptureSource::Area;
using targets::Frame;

TEST(PixelDims, RoundsThenKeepsAtLeastTwoAndEven)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // Traced in the loop, so that a failure names its row.
        const char* name;
        PointSize size;
        double scale;
        PixelSize expected;
    };
    // The fractional row gives 1001 × 1.5 = 1501.5, rounded to 1502, which is already even.
    const Case cases[] = {
        // The scales of real displays
        {"retina display", {1512, 982}, 2, {3024, 1964}},
        {"odd area at scale 1", {101, 51}, 1, {102, 52}},
        {"full HD", {1920, 1080}, 1, {1920, 1080}},
        // Rounding: halves away from zero, before evening
        {"half rounds up", {100.5, 99.5}, 1, {102, 100}},
        {"just under half", {100.49, 98.4}, 1, {100, 98}},
        {"fractional scale", {1001, 701}, 1.5, {1502, 1052}},
        // Small and unusable sides
        {"one point", {1, 0.2}, 1, {2, 2}},
        {"not a number", {nan, -5}, 1, {2, 2}},
        {"scale below one counts as one", {640, 480}, 0.5, {640, 480}},
        {"scale not a number counts as one", {640, 480}, nan, {640, 480}},
        {"huge side stops", {1e300, 10}, 1, {1ull << 30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixel_dims(c.size, c.scale), c.expected);
    }
}

// An area overhanging the left edge loses width as well as moving: x −50 with width 100 keeps 0 to
// 50.
TEST(ClipArea, KeepsThePartOnTheDisplayAndRefusesTheRest)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const PointSize display{1920, 1080};
    struct Case {
        const char* name;
        // Display id first, then x, y, width and height.
        Area area;
        std::optional<Frame> expected;
        std::string error;
    };
    // Size is judged before position, and again after clipping: at x 1919.5 only half a point
    // remains, which counts as outside.
    const Case cases[] = {
        // Inside, or partly outside: clipped
        {"inside", {1, 10, 20, 101, 51}, Frame{10, 20, 101, 51}, ""},
        {"the whole display", {1, 0, 0, 1920, 1080}, Frame{0, 0, 1920, 1080}, ""},
        {"over the right and bottom edges", {1, 1800, 1000, 400, 300}, Frame{1800, 1000, 120, 80}, ""},
        {"over the left and top edges", {1, -50, -20, 100, 100}, Frame{0, 0, 50, 80}, ""},
        {"huge", {1, 0, 0, 1e300, 1e300}, Frame{0, 0, 1920, 1080}, ""},
        // Refused
        {"not a number", {1, nan, 0, 100, 100}, std::nullopt, "invalid input: area is not a finite rectangle"},
        {"infinite width", {1, 0, 0, infinity, 100}, std::nullopt, "invalid input: area is not a finite rectangle"},
        {"negative size", {1, 10, 10, -100, 100}, std::nullopt, "invalid input: area is smaller than one point"},
        {"below a point", {1, 10, 10, 0.5, 100}, std::nullopt, "invalid input: area is smaller than one point"},
        {"right of the display", {1, 1920, 0, 100, 100}, std::nullopt, "invalid input: area is outside the display"},
        {"above the display", {1, 0, -200, 100, 100}, std::nullopt, "invalid input: area is outside the display"},
        {"less than a point on it", {1, 1919.5, 0, 100, 100}, std::nullopt, "invalid input: area is outside the display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clipped = clip_area(c.area, display);
        if (c.expected) {
            // Must stop the test here, since the next line dereferences the result.
            ASSERT_TRUE(clipped) << clipped.error().display();
            EXPECT_EQ(*clipped, *c.expected);
        } else {
            ASSERT_FALSE(clipped);
            // Compares the whole text, so rewording a message breaks these rows.
            EXPECT_EQ(clipped.error().display(), c.error);
        }
    }
}

} // namespace
} // namespace pellix_capture::session
