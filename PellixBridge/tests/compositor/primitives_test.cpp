/*
 * Checks the drawing building blocks on small canvases: hex colours, gradient and cover geometry,
 * finished backgrounds, opacity, outlines and blur. Pixels are 32-bit words with alpha in the top
 * byte, then red, green and blue, the colours already multiplied by alpha; shifting right by 24
 * therefore reads the coverage. Gradients are checked as numbers first and then as pixels through
 * make_background. Unusable input is expected to end in black, full transparency or no result.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "compositor/background.hpp"
#include "compositor/blur.hpp"
#include "compositor/canvas.hpp"
#include "compositor/color.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor {
namespace {

TEST(ColorFromHex, ReadsSixDigitsAndBlackensTheRest)
{
    struct Case {
        const char* text;
        Color expected;
    };
    const Color orange{1, 128 / 255.0, 0, 1};
    const Color black{0, 0, 0, 1};
    // # is stripped at both ends and the rest is read as one hexadecimal number, of which the low
    // 24 bits count: "#fff" is 0x000fff. The limit is the value, not the digit count: nine digits
    // with a leading 1 exceed 32 bits and give black, while with a leading 0 they fit and leave
    // 8000aa.
    const Case cases[] = {
        {"#ff8000", orange},
        {"ff8000", orange},
        {"##ff8000#", orange},
        {"#FF8000", orange},
        {"+ff8000", orange},
        // Three digits are a number like any other, not a CSS short form.
        {"#fff", {0, 15 / 255.0, 1, 1}},
        // Eight digits fit in 32 bits; the top two are dropped.
        {"#80ff8000", orange},
        {"#1ff8000aa", black},
        {"#0ff8000aa", {0x80 / 255.0, 0, 0xaa / 255.0, 1}},
        {"#ff800g", black},
        {"", black},
        {"###", black},
        {"-ff8000", black},
        {"#ff 800", black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(color_from_hex(c.text), c.expected);
    }
    EXPECT_EQ(premultiplied_pixel(orange), 0xffff8000U);
    // Half of 255 is 127.5, rounded up to 0x80, and white is multiplied down to the same value.
    EXPECT_EQ(premultiplied_pixel({1, 1, 1, 0.5}), 0x80808080U);
}

TEST(BackgroundGeometry, GradientLineReachesTheCorners)
{
    const GradientLine across = gradient_line(std::numbers::pi / 2, 1920, 1080);
    EXPECT_NEAR(across.start.x, 0, 1e-9);
    EXPECT_NEAR(across.start.y, 540, 1e-9);
    EXPECT_NEAR(across.end.x, 1920, 1e-9);
    EXPECT_NEAR(across.end.y, 540, 1e-9);

    // This is 135 degrees. The length is 1000 · 0.7071 + 500 · 0.7071 = 1060.66, and half of it
    // reaches 375 along each axis from the centre (500, 250). The ends may lie off the canvas;
    // what matters is that lines at right angles through them touch two opposite corners.
    const GradientLine diagonal = gradient_line(2.356194490192345, 1000, 500);
    EXPECT_NEAR(diagonal.length, 1060.660, 1e-3);
    EXPECT_NEAR(diagonal.start.x, 125, 1e-9);
    EXPECT_NEAR(diagonal.start.y, 625, 1e-9);
    EXPECT_NEAR(diagonal.end.x, 875, 1e-9);
    EXPECT_NEAR(diagonal.end.y, -125, 1e-9);
}

TEST(BackgroundGeometry, PicturesCoverAndBlurByTheShorterSide)
{
    // The larger ratio wins, 1920 / 1000 against 1080 / 1000, so no strip stays bare. The surplus
    // height is 1920 − 1080 = 840, half of it above.
    const CoverPlacement cover = cover_placement(1000, 1000, 1920, 1080);
    EXPECT_NEAR(cover.scale, 1.92, 1e-12);
    EXPECT_NEAR(cover.x, 0, 1e-9);
    EXPECT_NEAR(cover.y, -420, 1e-9) << "cut equally top and bottom";
    // 0.03 of the shorter side, 1080. Zero, absent and NaN amounts mean no blur.
    EXPECT_NEAR(*background_blur_sigma(1.0, 1920, 1080), 32.4, 1e-9);
    EXPECT_FALSE(background_blur_sigma(0.0, 1920, 1080));
    EXPECT_FALSE(background_blur_sigma(std::nullopt, 1920, 1080));
    EXPECT_FALSE(background_blur_sigma(std::nan(""), 1920, 1080));
}

TEST(Backgrounds, GradientCornersTakeTheEndColours)
{
    BackgroundStyle style{"gradient", std::nullopt, "#ff0000", "#0000ff", std::nullopt, std::nullopt, std::nullopt};
    const Background diagonal = make_background(style, 1000, 500);
    ASSERT_EQ(diagonal.canvas.width(), 1000);
    ASSERT_EQ(diagonal.canvas.height(), 500);
    EXPECT_EQ(diagonal.canvas.pixel(0, 0), 0xffff0000U) << "from at the top left";
    EXPECT_EQ(diagonal.canvas.pixel(999, 499), 0xff0000ffU) << "to at the bottom right";
    EXPECT_FALSE(diagonal.warning);

    style.angle_degrees = 90;
    const Background across = make_background(style, 200, 100);
    const Channels left = channels_of(across.canvas.pixel(0, 50));
    const Channels right = channels_of(across.canvas.pixel(199, 50));
    EXPECT_GE(left.r, 253U);
    EXPECT_LE(left.b, 2U);
    EXPECT_GE(right.b, 253U);
    EXPECT_EQ(across.canvas.pixel(0, 0), across.canvas.pixel(0, 99)) << "90 degrees runs left to right only";
}

TEST(Backgrounds, SolidNoneAndUnknownFillTheCanvas)
{
    struct Case {
        const char* name;
        BackgroundStyle style;
        std::uint32_t pixel;
    };
    // Without a usable colour or picture the canvas becomes opaque black and no warning is raised;
    // the unknown kind ignores even the colour it is given.
    const Case cases[] = {
        {"solid", {"solid", "#ff8000", {}, {}, {}, {}, {}}, 0xffff8000},
        {"solid without colour", {"solid", {}, {}, {}, {}, {}, {}}, 0xff000000},
        {"none", {"none", {}, {}, {}, {}, {}, {}}, 0xff000000},
        {"unknown", {"plaid", "#ffffff", {}, {}, {}, {}, {}}, 0xff000000},
        {"picture without a path", {"image", {}, {}, {}, {}, {}, 1.0}, 0xff000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Background background = make_background(c.style, 64, 36);
        ASSERT_EQ(background.canvas.width(), 64);
        ASSERT_EQ(background.canvas.height(), 36);
        EXPECT_EQ(background.canvas.pixel(0, 0), c.pixel);
        EXPECT_EQ(background.canvas.pixel(63, 35), c.pixel);
        EXPECT_FALSE(background.warning);
    }
}

TEST(Shapes, OpacityFadesPremultipliedColourWhole)
{
    struct Case {
        double opacity;
        std::uint32_t expected;
    };
    // Alpha and colours are scaled together, which keeps them premultiplied: at 0.5, ff 80 40 20
    // becomes 80 40 20 10. At 0.9985 each byte rounds back to itself, 254.6 to 255. Below 0 and
    // NaN count as 0.
    const Case cases[] = {
        {1, 0xff804020},
        {0.9985, 0xff804020},
        {0.5, 0x80402010},
        {0, 0},
        {-1, 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        Canvas image(2, 1);
        image.fill(0xff804020);
        with_opacity(image, c.opacity);
        EXPECT_EQ(image.pixel(1, 0), c.expected);
    }
}

TEST(Shapes, SquircleOfRadiusZeroIsTheRectangle)
{
    const Rect rect{10, 20, 100, 50};
    for (const Point& point : squircle_points(rect, 0)) {
        EXPECT_TRUE(point.x == 10 || point.x == 110) << point.x;
        EXPECT_TRUE(point.y == 20 || point.y == 70) << point.y;
    }
    // A negative radius is square too, never an inside-out outline.
    for (const Point& point : squircle_points(rect, -30))
        EXPECT_TRUE(point.x == 10 || point.x == 110) << point.x;

    // The corner size is cut from 100 to 50 / 2 = 25. With 84 points there are 21 to a corner, so
    // entry 0 sits on the left side at y = 20 + 25 and entry 20 ends the first corner on top at x
    // = 10 + 25.
    const auto round = squircle_points(rect, 100);
    ASSERT_EQ(round.size(), 84U);
    EXPECT_NEAR(round.front().x, 10, 1e-9) << "starts on the left side";
    EXPECT_NEAR(round.front().y, 45, 1e-9) << "corner size capped at half the shorter side";
    EXPECT_NEAR(round[20].x, 35, 1e-6);
    EXPECT_NEAR(round[20].y, 20, 1e-6);
}

TEST(Shapes, RoundedRectanglesAndTheRing)
{
    // Radius 500 is cut to 20. The middle of pixel (3, 3) is about 23.3 from the corner's centre
    // at (20, 20), so it stays empty.
    const auto capsule = rounded_rect_image({1, 1, 1, 1}, {0, 0, 100, 40}, 500);
    ASSERT_TRUE(capsule);
    EXPECT_EQ(capsule->image.pixel(0, 0) >> 24, 0U) << "corner cut away";
    EXPECT_EQ(capsule->image.pixel(1, 20) >> 24, 255U) << "the left end is round, its middle filled";
    EXPECT_EQ(capsule->image.pixel(3, 3) >> 24, 0U) << "a capsule: round as far as 20 in";
    EXPECT_EQ(capsule->image.pixel(20, 0) >> 24, 255U);
    EXPECT_FALSE(rounded_rect_image({1, 1, 1, 1}, {0, 0, 0, 40}, 5)) << "nothing to draw";

    // Read down column 128: empty at 0, filled at 2 and 13, empty again at 16, which fits a band
    // from 1 to 15.
    const Canvas ring = ring_image();
    ASSERT_EQ(ring.width(), 256);
    ASSERT_EQ(ring.height(), 256);
    EXPECT_EQ(ring.pixel(128, 0) >> 24, 0U) << "1 pixel from the border";
    EXPECT_GE(ring.pixel(128, 2) >> 24, 250U);
    EXPECT_GE(ring.pixel(128, 13) >> 24, 250U);
    EXPECT_EQ(ring.pixel(128, 16) >> 24, 0U) << "14 wide";
    EXPECT_EQ(ring.pixel(128, 128), 0U);
    EXPECT_EQ(ring.pixel(128, 5), 0xffffffffU);
}

TEST(Blur, SpreadsAShapeAndKeepsItsWeight)
{
    Canvas image(81, 81);
    for (int y = 30; y < 51; ++y)
        for (int x = 30; x < 51; ++x)
            image.row(y)[x] = 0xff000000;
    // The square keeps 30 pixels to each border, more than 3 · 4 = 12, so no weight falls off the
    // canvas and the alpha sum can be compared with 21 · 21 · 255.
    gaussian_blur(image, 4, BlurEdge::Transparent);
    double total = 0;
    for (const std::uint32_t pixel : image.pixels())
        total += pixel >> 24;
    EXPECT_NEAR(total / (21 * 21 * 255), 1, 0.02) << "the weight stays";
    EXPECT_GE(image.pixel(40, 40) >> 24, 250U) << "the middle stays dark";
    EXPECT_NEAR(image.pixel(30, 40) >> 24, 128, 12) << "the edge is half covered";
    EXPECT_EQ(image.pixel(40, 15) >> 24, 0U) << "nothing beyond 3 sigma";
    EXPECT_EQ(image.pixel(33, 40), image.pixel(47, 40)) << "symmetric";

    Canvas edge(20, 20);
    edge.fill(0xff336699);
    // At the corner, sigma 5 reaches well past the border. Transparent edges would mix empty
    // pixels in there; Repeat reads the border colour instead.
    gaussian_blur(edge, 5, BlurEdge::Repeat);
    EXPECT_EQ(edge.pixel(0, 0), 0xff336699U) << "repeated edges keep a flat picture flat";
}

} // namespace
} // namespace pellix_bridge::compositor
