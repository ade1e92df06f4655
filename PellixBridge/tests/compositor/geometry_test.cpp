/*
 * Checks the arithmetic that places the parts of a frame: which layout applies, where screen and
 * camera go, their shadows, the device body with its buttons, and the part of the source that
 * shows. The results chain: place_layout yields the placement that place_shadows reads, and
 * device_geometry yields the device that the button, island and drawing-area functions read.
 * Several tests walk a table of rows, with SCOPED_TRACE naming the row in a failure.
 */
#include "compositor/geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pellix_bridge::compositor {
namespace {

using pellix_core::domain::editor::Crop;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Compares field by field, so a failure names the side that moved. The tolerance is absolute: 1e-9
// absorbs rounding in doubles, and callers pass 1e-3 where the expected value is itself rounded to
// three decimals.
void expect_rect(const Rect& actual, const Rect& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
    EXPECT_NEAR(actual.h, expected.h, tolerance);
}

TEST(LayoutGeometry, ChoosesTheLayoutByCameraStyleAndPicture)
{
    struct Case {
        const char* name;
        bool visible;
        std::optional<std::string_view> layout;
        bool camera_given;
        LayoutKind expected;
    };
    // Without a camera picture, or with the camera hidden, the answer is Screen even when "split"
    // is asked for. A missing name and an unknown one differ: the first gives Overlay, the second
    // Screen.
    const Case cases[] = {
        {"no camera picture", true, "split", false, LayoutKind::Screen},
        {"camera hidden", false, "split", true, LayoutKind::Screen},
        {"no layout named", true, std::nullopt, true, LayoutKind::Overlay},
        {"split", true, "split", true, LayoutKind::Split},
        {"camera", true, "camera", true, LayoutKind::Camera},
        {"screen", true, "screen", true, LayoutKind::Screen},
        {"unknown name", true, "sideways", true, LayoutKind::Screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_layout(c.visible, c.layout, c.camera_given), c.expected);
    }
}

TEST(LayoutGeometry, SplitCentresScreenAndPortraitTileAsOneRow)
{
    const LayoutPlacement split = place_layout(LayoutKind::Split, {0, 0, 1920, 1080}, 20);
    // Both tiles share one height h: the screen is h · 1920/1080 wide, the camera h · 0.75, and
    // the gap is 38.4, which is 0.02 of 1920. Solving for the full width gives 1881.6 / 2.5278 =
    // 744.369, and (1080 − 744.369) / 2 = 167.815 is the space above.
    const double row = (1920 - 38.4) / (1920.0 / 1080 + 0.75);
    EXPECT_NEAR(row, 744.369, 1e-3);
    expect_rect(split.content.rect, {0, 167.815, 1323.323, 744.369}, 1e-3);
    EXPECT_EQ(split.content.radius, 20);
    ASSERT_TRUE(split.camera);
    expect_rect(*split.camera, {1323.323 + 38.4, 167.815, 558.277, 744.369}, 1e-3);
    EXPECT_NEAR(split.camera->max_x(), 1920, 1e-9);

    // Any shape: the row fills the width exactly and is centred down.
    for (const Rect layout : {Rect{100, 50, 3000, 500}, Rect{0, 0, 1080, 1920}, Rect{7, 9, 500, 500}}) {
        const LayoutPlacement row = place_layout(LayoutKind::Split, layout, 0);
        EXPECT_NEAR(row.content.rect.x, layout.x, 1e-9);
        EXPECT_NEAR(row.camera->max_x(), layout.max_x(), 1e-9);
        EXPECT_NEAR(row.content.rect.y - layout.y, layout.max_y() - row.camera->max_y(), 1e-9);
        EXPECT_NEAR(row.content.rect.w / row.content.rect.h, layout.w / layout.h, 1e-12) << "the screen keeps its shape";
    }

    const LayoutPlacement camera = place_layout(LayoutKind::Camera, {10, 20, 300, 200}, -5);
    expect_rect(*camera.camera, {10, 20, 300, 200});
    EXPECT_EQ(camera.content.radius, 0) << "a negative radius draws square corners";
    EXPECT_FALSE(place_layout(LayoutKind::Overlay, {0, 0, 10, 10}, 1).camera);
}

TEST(LayoutGeometry, ShadowsFollowPaddingAngleDistanceAndSoftness)
{
    const LayoutPlacement screen = place_layout(LayoutKind::Screen, {100, 100, 1000, 500}, 30);
    struct Case {
        const char* name;
        ShadowStyle style;
        double pad;
        std::size_t count;
        double dx;
        double dy;
        double sigma;
    };
    // With w = 1000, distance 1 moves the shadow by 30 and softness 0.5 gives sigma 30, softness
    // 0.2 sigma 12. Angles run clockwise from the right because y grows downwards, so 270 gives dy
    // = −30. The default offset equals angle 90 at distance 0.25. NaN settings must fall back to
    // the defaults instead of spreading into the offsets.
    const Case cases[] = {
        {"pad 0 draws none", {0.6, std::nullopt, std::nullopt, std::nullopt}, 0, 0, 0, 0, 0},
        {"shadow 0 draws none", {0, std::nullopt, std::nullopt, std::nullopt}, 40, 0, 0, 0, 0},
        {"defaults drop it straight down by 0.0075 w", {0.6, std::nullopt, std::nullopt, std::nullopt}, 40, 1, 0, 7.5, 12},
        {"angle 0 moves it right", {0.6, 0.0, 1.0, 0.5}, 40, 1, 30, 0, 30},
        {"angle 270 lifts it", {0.6, 270.0, 1.0, 0.2}, 40, 1, 0, -30, 12},
        {"non-finite values are the defaults", {0.6, nan, nan, nan}, 40, 1, 0, 7.5, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shadows = place_shadows(c.style, c.pad, false, LayoutKind::Screen, screen);
        ASSERT_EQ(shadows.size(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_NEAR(shadows[0].dx, c.dx, 1e-9);
        EXPECT_NEAR(shadows[0].dy, c.dy, 1e-9);
        EXPECT_NEAR(shadows[0].sigma, c.sigma, 1e-9);
        // 0.55 · 0.6; angle, distance and softness leave the strength alone.
        EXPECT_NEAR(shadows[0].alpha, 0.33, 1e-12);
        EXPECT_EQ(shadows[0].radius, 30);
        EXPECT_FALSE(shadows[0].squircle);
    }

    const ShadowStyle style{0.5, std::nullopt, std::nullopt, std::nullopt};
    // Radius 400 is too large for either tile. The camera's shadow is cut to 558.277 / 2 = 279.14,
    // while the screen's shadow, with the device on, takes 0.165 of the shorter side instead,
    // about 122.82.
    const LayoutPlacement split = place_layout(LayoutKind::Split, {0, 0, 1920, 1080}, 400);
    const auto both = place_shadows(style, 10, true, LayoutKind::Split, split);
    ASSERT_EQ(both.size(), 2U);
    EXPECT_TRUE(both[0].squircle) << "the device body's silhouette";
    EXPECT_NEAR(both[0].radius, 0.165 * 744.369, 1e-2);
    EXPECT_FALSE(both[1].squircle);
    EXPECT_NEAR(both[1].radius, 558.277 / 2, 1e-2) << "capped at half the shorter side";

    const LayoutPlacement camera = place_layout(LayoutKind::Camera, {0, 0, 800, 600}, 10);
    const auto camera_only = place_shadows(style, 10, false, LayoutKind::Camera, camera);
    ASSERT_EQ(camera_only.size(), 1U) << "no screen shadow in the camera layout";
}

TEST(LayoutGeometry, InsetShrinksKeepingTheShape)
{
    struct Case {
        const char* name;
        std::optional<double> inset;
        std::optional<double> expected;
    };
    // Nothing to inset is reported as nullopt, not as 0, so absent, zero, negative and NaN look
    // alike to the caller. 0.5 is cut to 0.2 rather than refused.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"zero", 0.0, std::nullopt},
        {"negative", -0.1, std::nullopt},
        {"not a number", nan, std::nullopt},
        {"in range", 0.05, 0.05},
        {"0.5 is 0.2", 0.5, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inset_fraction(c.inset), c.expected);
    }
    // The fraction comes off each of the four sides: 200 left and right leaves 600, 100 above and
    // below leaves 300, so 2:1 stays 2:1.
    const ContentShape shrunk = inset_content({{100, 50, 1000, 500}, 30}, 0.2);
    expect_rect(shrunk.rect, {300, 150, 600, 300});
    EXPECT_EQ(shrunk.radius, 0) << "30 - 0.5 * 1000 * 0.2 is below 0";
    EXPECT_NEAR(inset_content({{0, 0, 100, 50}, 30}, 0.1).radius, 25, 1e-12);
}

TEST(DeviceGeometry, LandscapeBodyScreenAndButtons)
{
    const Rect content{10, 20, 1600, 900};
    const DeviceGeometry device = device_geometry(content);
    EXPECT_NEAR(device.radius, 148.5, 1e-9);
    EXPECT_NEAR(device.band, 10.8, 1e-9);
    EXPECT_NEAR(device.bezel, 25.2, 1e-9);
    EXPECT_TRUE(device.landscape);
    // Band and bezel take 36 from each side. Another 28 comes off each end of the long side, which
    // keeps the shape: 1472 / 828 = 1600 / 900. The screen's radius is the body's less the same
    // 36.
    expect_rect(device.screen, {10 + 36 + 28, 20 + 36, 1472, 828}, 1e-9);
    EXPECT_NEAR(device.screen_radius, 112.5, 1e-9);

    const auto buttons = device_buttons(device);
    // Measured along the long side: 264 is 0.165 of 1600, and 408, 552 and 432 are 0.255, 0.345
    // and 0.27, the fractions the upright test applies to the height.
    const double starts[] = {264, 408, 552, 432};
    const double lengths[] = {64, 112, 112, 208};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(buttons[i].x, 10 + starts[i], 1e-9);
        EXPECT_NEAR(buttons[i].w, lengths[i], 1e-9);
        EXPECT_NEAR(buttons[i].h, 20.52, 1e-9);
    }
    EXPECT_NEAR(buttons[0].y, 20 + 900 - 4.32, 1e-9) << "4.32 of each bottom button inside the body";
    EXPECT_NEAR(buttons[3].y, 20 - 20.52 + 4.32, 1e-9) << "the long button on the top edge";

    // A button sticks out 20.52 − 4.32 = 16.2 beyond the body, so the drawing area grows by that
    // above and below, plus 2 on all four sides. The ends carry no buttons, hence 10 − 2 = 8 and
    // 1600 + 4.
    const Rect drawing = device_drawing_rect(device);
    expect_rect(drawing, {8, 20 - 16.2 - 2, 1604, 900 + 2 * 16.2 + 4}, 1e-9);
}

TEST(DeviceGeometry, UprightAndSquareBodiesCarryButtonsOnTheSides)
{
    // The square covers the tie: equal sides count as upright, not landscape.
    for (const Rect content : {Rect{0, 0, 900, 1600}, Rect{0, 0, 800, 800}}) {
        SCOPED_TRACE(content.h);
        const DeviceGeometry device = device_geometry(content);
        EXPECT_FALSE(device.landscape);
        const auto buttons = device_buttons(device);
        const double length = content.h;
        EXPECT_NEAR(buttons[0].y, 0.165 * length, 1e-9);
        EXPECT_NEAR(buttons[1].y, 0.255 * length, 1e-9);
        EXPECT_NEAR(buttons[2].y, 0.345 * length, 1e-9);
        EXPECT_NEAR(buttons[3].y, 0.27 * length, 1e-9);
        EXPECT_LT(buttons[0].x, 0) << "on the left edge";
        EXPECT_GT(buttons[3].max_x(), content.w) << "on the right edge";
        const IslandGeometry island = island_geometry(device);
        EXPECT_NEAR(island.island.mid_x(), device.screen.mid_x(), 1e-9) << "centred at the top of the screen";
        EXPECT_GT(island.island.y, device.screen.y);
    }
}

TEST(ScreenWindow, ZoomFocusAndCropKeepTheWindowInside)
{
    const Rect content{0, 0, 960, 540};
    struct Case {
        const char* name;
        std::optional<Crop> crop;
        double zoom;
        double fx;
        double fy;
        SourceWindow expected;
    };
    // The window is the frame or crop divided by the zoom, centred on the focus and pushed back
    // inside. Zoom 2 at focus (1, 1) would start at 1920 − 480 = 1440 and is moved to 960. The
    // scale is content pixels per source pixel, 960 / 1920 = 0.5 for the whole frame; the
    // zero-width crop gets 960 / 192 = 5 from its width, although its height alone would give 0.5.
    const Case cases[] = {
        {"whole frame", std::nullopt, 1, 0.5, 0.5, {0, 0, 1920, 1080, 0.5}},
        {"zoom 0.5 is 1", std::nullopt, 0.5, 0.1, 0.9, {0, 0, 1920, 1080, 0.5}},
        {"zoom not a number is 1", std::nullopt, nan, 0.5, 0.5, {0, 0, 1920, 1080, 0.5}},
        {"zoom 2 about the middle", std::nullopt, 2, 0.5, 0.5, {480, 270, 960, 540, 1}},
        {"corner focus stays inside", std::nullopt, 2, 1, 1, {960, 540, 960, 540, 1}},
        {"top-left focus stays inside", std::nullopt, 3, 0, 0, {0, 0, 640, 360, 1.5}},
        {"corner focus inside the crop", Crop{0.25, 0.25, 0.5, 0.5}, 2, 1, 1, {960, 540, 480, 270, 2}},
        {"focus not a number is the middle", std::nullopt, 2, nan, nan, {480, 270, 960, 540, 1}},
        // Clamped as the layout clamped it: a zero width is a tenth, a crop past the edge moves in.
        {"zero-width crop", Crop{0.5, 0, 0, 1}, 1, 0.5, 0.5, {960, 0, 192, 1080, 5}},
        {"crop past the edge", Crop{0.9, 0.9, 0.5, 0.5}, 1, 0.5, 0.5, {960, 540, 960, 540, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = visible_window(1920, 1080, c.crop, c.zoom, c.fx, c.fy, content);
        ASSERT_TRUE(window);
        EXPECT_NEAR(window->left, c.expected.left, 1e-9);
        EXPECT_NEAR(window->top, c.expected.top, 1e-9);
        EXPECT_NEAR(window->width, c.expected.width, 1e-9);
        EXPECT_NEAR(window->height, c.expected.height, 1e-9);
        EXPECT_NEAR(window->scale, c.expected.scale, 1e-9);
    }
    // Sizes that would divide by zero or carry NaN into the scale yield no window instead.
    EXPECT_FALSE(visible_window(0, 1080, std::nullopt, 1, 0.5, 0.5, content)) << "no source";
    EXPECT_FALSE(visible_window(1920, 1080, std::nullopt, 1, 0.5, 0.5, {nan, 0, 10, 10})) << "non-finite content";
    EXPECT_FALSE(visible_window(1920, 1080, std::nullopt, 1, 0.5, 0.5, {0, 0, 0, 10})) << "empty content";
}

TEST(ScreenWindow, SharpensOnlyAbove105Percent)
{
    struct Case {
        double scale;
        std::optional<Sharpening> expected;
    };
    // The limit itself is excluded: 1.05 stays unsharpened. 0.15 and 0.6 both equal 0.3 · (scale −
    // 1).
    const Case cases[] = {
        {1, std::nullopt},
        {1.05, std::nullopt},
        {nan, std::nullopt},
        {1.5, Sharpening{0.15, 1.5}},
        {3, Sharpening{0.6, 2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const auto sharpening = sharpening_for(c.scale);
        ASSERT_EQ(sharpening.has_value(), c.expected.has_value());
        if (!sharpening)
            continue;
        EXPECT_NEAR(sharpening->sharpness, c.expected->sharpness, 1e-12);
        EXPECT_NEAR(sharpening->radius, c.expected->radius, 1e-12);
    }
}

} // namespace
} // namespace pellix_bridge::compositor
