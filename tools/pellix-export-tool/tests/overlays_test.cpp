// The overlays of the screen layer in frames drawn by pellix-export-tool: click rings, masks, the
// loupe and the cursor, on pictures drawn here and read back pixel by pixel.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compositor/geometry.hpp"
#include "cursor/cursor_images.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace frame_testing;

// A 640 × 360 canvas filled by the screen (no padding, square corners), one frame whose members
// beyond zoom and focus are `frame`.
std::string overlay_job(const std::string& cursor_style, const std::string& frame, const std::string& style = "",
    double zoom = 1)
{
    return fmt::format(R"({{"media":"/none.mov","output":"/none.mp4","format":"mp4","fps":30,"bitrate":2000000,)"
                       R"("layout":{{"width":640,"height":360,"x":0,"y":0,"w":640,"h":360,"radius":0,"pad":0}},)"
                       R"("style":{{"background":{{"type":"solid","color":"#ff8000"}},"shadow":0,"cursor":{{{}}}{}}},)"
                       R"("frames":[{{"t":0,"zoom":{},"focusX":0.5,"focusY":0.5,"cameraScale":1,{}}}]}})",
        cursor_style, style, zoom, frame);
}

const std::string hidden_cursor = R"("visible":false,"size":1,"clickEffect":false)";
const std::string rings_on = R"("visible":false,"size":1,"clickEffect":true)";
const std::string shown_cursor = R"("visible":true,"size":1,"clickEffect":false)";
const std::string no_ripples = R"("ripples":[])";

struct Stats {
    double mean = 0;
    double variance = 0;
};

// Of the green channel over a rectangle of the picture.
Stats stats(const Picture& picture, int left, int top, int right, int bottom)
{
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const double g = at(picture, x, y).g;
            sum += g;
            squares += g * g;
            ++count;
        }
    const double mean = sum / count;
    return {mean, squares / count - mean * mean};
}

int differing_pixels(const Picture& a, const Picture& b, int tolerance = 0)
{
    int count = 0;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        count += std::abs(a.rgb[i] - b.rgb[i]) > tolerance ? 1 : 0;
    return count;
}

class Overlays : public ExportToolFrame {
protected:
    void SetUp() override
    {
        ExportToolFrame::SetUp();
        write_png(m_folder / "dark.png", 320, 180, [](int, int) { return Rgb{64, 64, 64}; });
        write_png(m_folder / "light.png", 320, 180, [](int, int) { return Rgb{200, 200, 200}; });
        // Squares of 8 pixels, like the strokes of small text.
        write_png(m_folder / "checks.png", 320, 180, [](int x, int y) {
            return (x / 8 + y / 8) % 2 == 0 ? Rgb{230, 230, 230} : Rgb{20, 20, 20};
        });
    }
};

TEST_F(Overlays, ClickRings)
{
    // Zoom 3 on a 320-pixel-wide source over 640 canvas pixels: s = 6, a fresh ring of radius 72.
    struct Case {
        const char* name;
        const std::string& cursor;
        double progress;
        bool visible;
    };
    const Case cases[] = {
        {"click effect off", hidden_cursor, 0, false},
        {"fresh ring", rings_on, 0, true},
        {"ring at its end", rings_on, 1, false},
    };
    const double s = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture out = frame(
            overlay_job(c.cursor, fmt::format(R"("ripples":[{{"x":0.5,"y":0.5,"progress":{}}}])", c.progress), "", 3),
            "dark.png");
        // Along the row through the centre, rightwards: how bright the stroke gets and where its
        // outer edge is (the far side of the last pixel at least half as bright).
        int brightest = 0;
        int outer_edge = -1;
        for (int x = 320; x < 640; ++x)
            brightest = std::max(brightest, at(out, x, 180).g);
        for (int x = 320; x < 640; ++x)
            if (at(out, x, 180).g > 64 + (brightest - 64) / 2)
                outer_edge = x + 1 - 320;
        if (!c.visible) {
            EXPECT_LE(brightest, 64 + 2);
            continue;
        }
        // White at 80 % over grey 64, the stroke ending at radius 12·s.
        EXPECT_NEAR(brightest, 64 + 0.8 * (255 - 64), 4);
        EXPECT_NEAR(outer_edge, 12 * s, 1);
        EXPECT_LE(at(out, 320 + static_cast<int>(12 * s) + 2, 180).g, 64 + 2);
        expect_near(out, 320 + 30, 180, {64, 64, 64}, 2);
    }
}

TEST_F(Overlays, HighlightMasks)
{
    const auto highlight = [](double x, double y, double w, double h, double opacity) {
        return fmt::format(R"({{"kind":"highlight","rect":{{"x":{},"y":{},"w":{},"h":{}}},"opacity":{}}})", x, y, w, h,
            opacity);
    };
    struct Probe {
        double fx, fy;
        double expected;
    };
    struct Case {
        const char* name;
        std::string masks;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"full highlight", highlight(0.25, 0.25, 0.5, 0.5, 1), {{0.5, 0.5, 200}, {0.1, 0.1, 90}, {0.9, 0.8, 90}}},
        {"opacity 0", highlight(0.25, 0.25, 0.5, 0.5, 0), {{0.5, 0.5, 200}, {0.1, 0.1, 200}}},
        {"half opacity", highlight(0.25, 0.25, 0.5, 0.5, 0.5), {{0.5, 0.5, 200}, {0.1, 0.1, 200 * (1 - 0.275)}}},
        // The second dims the first one's bright part except where its own rectangle is.
        {"two overlapping",
            highlight(0.1, 0.1, 0.4, 0.4, 1) + "," + highlight(0.3, 0.3, 0.4, 0.4, 1),
            {{0.2, 0.2, 90}, {0.4, 0.4, 200}, {0.6, 0.6, 90}, {0.9, 0.1, 200 * 0.45 * 0.45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture out
            = frame(overlay_job(hidden_cursor, no_ripples + R"(,"masks":[)" + c.masks + "]"), "light.png");
        for (const Probe& p : c.probes) {
            const int x = static_cast<int>(p.fx * 640);
            const int y = static_cast<int>(p.fy * 360);
            const double v = std::lround(p.expected);
            expect_near(out, x, y, {static_cast<int>(v), static_cast<int>(v), static_cast<int>(v)}, 2);
        }
    }
}

TEST_F(Overlays, BlurMaskHidesWhatIsInsideAndNothingElse)
{
    const Picture plain = frame(overlay_job(hidden_cursor, no_ripples), "checks.png");
    const Picture masked = frame(overlay_job(hidden_cursor,
                                     no_ripples + R"(,"masks":[{"kind":"blur","rect":{"x":0.25,"y":0.25,"w":0.5,"h":0.5},"opacity":1}])"),
        "checks.png");
    // The mask covers canvas pixels 160 to 480 across and 90 to 270 down; its corners are round.
    const double radius = 0.08 * 180;
    const int in = static_cast<int>(radius) + 2;
    const Stats before = stats(plain, 160 + in, 90 + in, 480 - in, 270 - in);
    const Stats after = stats(masked, 160 + in, 90 + in, 480 - in, 270 - in);
    EXPECT_GT(before.variance, 5000);
    EXPECT_LT(after.variance, 0.1 * before.variance);
    EXPECT_NEAR(after.mean, before.mean, 8);
    // Outside the shape, every pixel as it was.
    int changed_outside = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool near = x >= 159 && x <= 481 && y >= 89 && y <= 271;
            if (!near && brightness(at(plain, x, y)) != brightness(at(masked, x, y)))
                ++changed_outside;
        }
    EXPECT_EQ(changed_outside, 0);
}

TEST_F(Overlays, LoupeStrengthAndRadius)
{
    const Picture plain = frame(overlay_job(hidden_cursor, no_ripples), "dark.png");
    struct Case {
        const char* name;
        std::string loupe;
        // Expected radius of the lens, none for no loupe.
        std::optional<double> radius;
    };
    const Case cases[] = {
        {"barely magnified", R"("loupe":1.002,"loupeX":0.5,"loupeY":0.5)", std::nullopt},
        {"below 1", R"("loupe":0.8,"loupeX":0.5,"loupeY":0.5)", std::nullopt},
        {"no loupeY", R"("loupe":1.5,"loupeX":0.5)", std::nullopt},
        {"full strength", R"("loupe":1.5,"loupeX":0.5,"loupeY":0.5)", 0.2 * 360},
        {"half strength", R"("loupe":1.2,"loupeX":0.5,"loupeY":0.5)", 0.5 * 0.2 * 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture out = frame(overlay_job(hidden_cursor, no_ripples + "," + c.loupe), "dark.png");
        if (!c.radius) {
            EXPECT_EQ(differing_pixels(out, plain), 0);
            continue;
        }
        // The lens shows the same grey; the white rim starts where it ends.
        int rim = -1;
        for (int x = 320; x < 640 && rim < 0; ++x)
            if (at(out, x, 180).g > 160)
                rim = x - 320;
        EXPECT_NEAR(rim, *c.radius, 1);
        expect_near(out, 320, 180, {64, 64, 64}, 2);
    }
}

TEST_F(Overlays, LoupeKeepsRedactionsAndTheCrop)
{
    const std::string loupe = R"(,"loupe":1.5,"loupeX":0.5,"loupeY":0.5)";
    const std::string blur = R"(,"masks":[{"kind":"blur","rect":{"x":0.2,"y":0.2,"w":0.6,"h":0.6},"opacity":1}])";
    const Picture lens_alone = frame(overlay_job(hidden_cursor, no_ripples + loupe), "checks.png");
    const Picture lens_over_blur = frame(overlay_job(hidden_cursor, no_ripples + blur + loupe), "checks.png");
    // Inside the lens (radius 72 around the middle), the checks stay blurred.
    const Stats sharp = stats(lens_alone, 320 - 40, 180 - 40, 320 + 40, 180 + 40);
    const Stats hidden = stats(lens_over_blur, 320 - 40, 180 - 40, 320 + 40, 180 + 40);
    EXPECT_GT(sharp.variance, 5000);
    EXPECT_LT(hidden.variance, 0.1 * sharp.variance);

    // Red only left of the crop; the lens at the crop's left edge reaches past it.
    write_png(m_folder / "red-left.png", 320, 180, [](int x, int) { return x < 96 ? Rgb{255, 0, 0} : Rgb{64, 64, 64}; });
    const Picture cropped = frame(overlay_job(hidden_cursor, no_ripples + R"(,"loupe":2,"loupeX":0.3,"loupeY":0.5)",
                                      R"(,"crop":{"x":0.3,"y":0,"w":0.7,"h":1})"),
        "red-left.png");
    int reddish = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = at(cropped, x, y);
            reddish += c.r - c.g > 40 ? 1 : 0;
        }
    EXPECT_EQ(reddish, 0);
}

// The bounding box of the picture's pixels that differ from grey 128 by more than 90 in a channel.
struct Box {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
};
Box strong_pixels(const Picture& picture)
{
    Box box;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb c = at(picture, x, y);
            if (std::abs(c.r - 128) > 90 || std::abs(c.g - 128) > 90 || std::abs(c.b - 128) > 90) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

TEST_F(Overlays, ArrowHotSpotOnThePointAtEveryZoom)
{
    // Where the arrow's opaque pixels begin, in points from the picture's corner.
    const std::optional<pellix_bridge::cursor::CursorPicture> arrow = pellix_bridge::cursor::cursor_picture(0);
    ASSERT_TRUE(arrow);
    double first_column = 1e9;
    double first_row = 1e9;
    for (std::uint32_t y = 0; y < arrow->pixels.height; ++y)
        for (std::uint32_t x = 0; x < arrow->pixels.width; ++x) {
            const std::uint8_t* p = &arrow->rgba[(y * arrow->pixels.width + x) * 4];
            const bool strong = p[3] > 250 && (std::abs(p[0] - 128) > 110 || std::abs(p[1] - 128) > 110);
            if (strong) {
                first_column = std::min<double>(first_column, x / 4.0);
                first_row = std::min<double>(first_row, y / 4.0);
            }
        }
    write_png(m_folder / "grey640.png", 640, 360, [](int, int) { return Rgb{128, 128, 128}; });
    for (const double zoom : {1.0, 1.5, 3.0}) {
        SCOPED_TRACE(fmt::format("zoom {}", zoom));
        const Picture out = frame(
            overlay_job(shown_cursor,
                no_ripples + R"(,"cursor":{"x":0.45,"y":0.4,"scale":1,"opacity":1,"kind":"arrow"})", "", zoom),
            "grey640.png");
        const std::optional<pellix_bridge::compositor::SourceWindow> window = pellix_bridge::compositor::visible_window(
            640, 360, std::nullopt, zoom, 0.5, 0.5, {0, 0, 640, 360});
        ASSERT_TRUE(window);
        const double px = 640 * (640 * 0.45 - window->left) / window->width;
        const double py = 360 * (360 * 0.4 - window->top) / window->height;
        const double u = 2 * window->scale;
        const Box box = strong_pixels(out);
        EXPECT_NEAR(box.left, px + u * (first_column - arrow->metrics.hot_x), 1.5);
        EXPECT_NEAR(box.top, py + u * (first_row - arrow->metrics.hot_y), 1.5);
    }
}

TEST_F(Overlays, CursorKindsTrailsAndLooks)
{
    const auto cursor = [](const std::string& kind, double scale, const std::string& trail = "") {
        return no_ripples
            + fmt::format(R"(,"cursor":{{"x":0.5,"y":0.5,"scale":{},"opacity":1,"kind":"{}"}})", scale, kind) + trail;
    };
    const Picture none = frame(overlay_job(hidden_cursor, cursor("arrow", 1)), "grey.png");
    const Picture arrow = frame(overlay_job(shown_cursor, cursor("arrow", 1)), "grey.png");
    EXPECT_GT(differing_pixels(arrow, none, 40), 100);
    EXPECT_EQ(differing_pixels(frame(overlay_job(shown_cursor, cursor("", 1)), "grey.png"), arrow), 0);
    EXPECT_EQ(differing_pixels(frame(overlay_job(shown_cursor, cursor("noSuchKind", 1)), "grey.png"), arrow), 0);

    // u = 2·s = 4 canvas pixels: 7u and 6u are 28 and 24 pixels, 0.04375 and 0.0375 of the width.
    const std::string far_trail = R"(,"trail":{"x":0.54375,"y":0.5})";
    const std::string near_trail = R"(,"trail":{"x":0.5375,"y":0.5})";
    const std::string no_blur = R"("visible":true,"size":1,"clickEffect":false,"motionBlur":false)";
    EXPECT_GT(differing_pixels(frame(overlay_job(shown_cursor, cursor("arrow", 1, far_trail)), "grey.png"), arrow), 0);
    EXPECT_EQ(differing_pixels(frame(overlay_job(shown_cursor, cursor("arrow", 1, near_trail)), "grey.png"), arrow), 0);
    EXPECT_EQ(differing_pixels(frame(overlay_job(no_blur, cursor("arrow", 1, far_trail)), "grey.png"), arrow), 0);

    const std::string dot = R"("visible":true,"size":1,"clickEffect":false,"look":"dot")";
    const std::string outline = R"("visible":true,"size":1,"clickEffect":false,"look":"outline")";
    EXPECT_EQ(differing_pixels(frame(overlay_job(dot, cursor("arrow", 0)), "grey.png"), none), 0);
    EXPECT_EQ(differing_pixels(frame(overlay_job(shown_cursor, cursor("arrow", 0)), "grey.png"), none), 0);
    // The dot: dark in the middle, a white rim of 1.5u at 5u to 6.5u (20 to 26 pixels).
    const Picture dotted = frame(overlay_job(dot, cursor("arrow", 1)), "grey.png");
    expect_near(dotted, 320, 180, {18, 18, 20}, 3);
    expect_near(dotted, 320 + 23, 180, {255, 255, 255}, 3);
    // The outline: the middle under the shadow (30 %) and the faint disc (12 %) only, a dark ring
    // at 9u to 11u.
    const Picture ringed = frame(overlay_job(outline, cursor("arrow", 1)), "grey.png");
    EXPECT_NEAR(at(ringed, 320, 180).g, 128 * 0.7 * 0.88, 3);
    EXPECT_LT(at(ringed, 320 + 40, 180).g, 40);
}

TEST_F(Overlays, CameraLayoutDrawsNoCursor)
{
    const std::string camera
        = R"(,"camera":{"visible":true,"shape":"circle","size":0.2,"position":"topLeft","mirror":false,"layout":"camera"})";
    const std::string members = no_ripples + R"(,"cursor":{"x":0.5,"y":0.5,"scale":1,"opacity":1,"kind":"arrow"})";
    const auto draw = [&](const std::string& cursor_style) {
        pellix_testing::write_content(m_folder / "job.json", overlay_job(cursor_style, members, camera));
        const auto result = run({"frame", (m_folder / "job.json").string(), "0", (m_folder / "grey.png").string(),
            "--camera", (m_folder / "grey.png").string(), (m_folder / "out.png").string()});
        EXPECT_EQ(result.exit_code, 0) << result.errors;
        return *pellix_bridge::media::read_picture(m_folder / "out.png");
    };
    EXPECT_EQ(differing_pixels(draw(shown_cursor), draw(hidden_cursor)), 0);
}

} // namespace
