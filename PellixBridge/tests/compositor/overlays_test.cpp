// The screen overlays through the Compositor itself, for what a job text cannot say (values that
// are not finite) and for the trail's ghosts counted one by one.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/compositor.hpp"
#include "compositor/overlays/cursor_layer.hpp"
#include "compositor/planar_image.hpp"

namespace pellix_bridge::compositor {
namespace {

using exporting::job::ExportJob;
using exporting::job::JobFrame;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Ghosts lie between the pointer and the trail point, and the distance must exceed six units to
// get them; exactly six gives the pointer alone.
TEST(PointerMarks, GhostsOnlyBeyondSixUnits)
{
    struct Case {
        const char* name;
        std::optional<overlays::PointerMark> trail;
        std::vector<overlays::PointerMark> expected;
    };
    const overlays::PointerMark pointer{100, 50, 0.5};
    const double u = 4;
    // A unit is 4 here, so seven units put the trail point at 128. The farthest ghost lies at 100
    // + 0.8 · 28 = 122.4 with opacity 0.35 · 0.5 · 0.2 = 0.035. The trail's own opacity is 0 and
    // plays no part: ghosts fade from the pointer's 0.5. The pointer itself comes last.
    const Case cases[] = {
        {"no trail", std::nullopt, {pointer}},
        {"six units away", overlays::PointerMark{100 + 6 * u, 50, 0}, {pointer}},
        // Farthest and faintest first: 0.35·opacity·(1 − f) at f = 0.8, 0.6, 0.4, 0.2.
        {"seven units away", overlays::PointerMark{100 + 7 * u, 50, 0},
            {{100 + 0.8 * 7 * u, 50, 0.035}, {100 + 0.6 * 7 * u, 50, 0.07}, {100 + 0.4 * 7 * u, 50, 0.105},
                {100 + 0.2 * 7 * u, 50, 0.14}, pointer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<overlays::PointerMark> marks = overlays::pointer_marks(pointer, c.trail, u);
        ASSERT_EQ(marks.size(), c.expected.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(marks[i].x, c.expected[i].x, 1e-9);
            EXPECT_NEAR(marks[i].y, c.expected[i].y, 1e-9);
            EXPECT_NEAR(marks[i].opacity, c.expected[i].opacity, 1e-9);
        }
    }
}

// Renders single frames of one small job over a flat grey screen picture, so that a difference
// between two results comes from the overlay a test has added. Tests change m_job or a copy of
// m_still first and then call pixels_of.
class OverlayInput : public ::testing::Test {
protected:
    OverlayInput()
        : m_grey([] {
            platform::pictures::Picture picture{320, 180, std::vector<std::uint8_t>(320 * 180 * 3, 96)};
            return Planar420Picture(picture);
        }())
    {
        m_job.layout = {640, 360, 0, 0, 640, 360, 0, 0};
        m_job.style.background = {"solid", "#ff8000", {}, {}, {}, {}, {}};
        m_job.style.cursor = {true, 1, true, std::nullopt, std::nullopt};
        // A frame at rest: zoom 1, focus in the middle, and no overlay added.
        m_still.zoom = 1;
        m_still.focus_x = 0.5;
        m_still.focus_y = 0.5;
        m_still.camera_scale = 1;
    }

    // Builds a new Compositor for each call, so it picks up the current m_job and carries nothing
    // over from the last frame. render hands back a reference and the compositor ends with this
    // function, so the pixels are copied out.
    std::vector<std::uint32_t> pixels_of(const JobFrame& frame)
    {
        Compositor compositor(m_job);
        const PlanarImage screen = m_grey.view();
        const Canvas& canvas = compositor.render(frame, &screen, nullptr, std::nullopt, 0);
        return {canvas.pixels().begin(), canvas.pixels().end()};
    }

    ExportJob m_job;
    JobFrame m_still;
    Planar420Picture m_grey;
};

TEST_F(OverlayInput, ValuesThatAreNotFiniteLeaveTheirOverlayOut)
{
    const std::vector<std::uint32_t> plain = pixels_of(m_still);
    using Change = std::function<void(JobFrame&)>;
    struct Case {
        const char* name;
        Change change;
    };
    // Each row spoils one overlay and must give the plain frame back pixel for pixel. Three rows
    // hold finite numbers: a mask of width 0, a mask starting at 1.5, past the right edge at 1,
    // and a cursor scale of −2.
    const Case cases[] = {
        {"ripple x", [](JobFrame& f) { f.ripples = {{nan, 0.5, 0}}; }},
        {"ripple progress", [](JobFrame& f) { f.ripples = {{0.5, 0.5, infinity}}; }},
        {"mask rectangle", [](JobFrame& f) { f.masks = {{"highlight", {0.1, nan, 0.5, 0.5}, 1}}; }},
        {"mask opacity", [](JobFrame& f) { f.masks = {{"blur", {0.1, 0.1, 0.5, 0.5}, nan}}; }},
        {"mask without area", [](JobFrame& f) { f.masks = {{"highlight", {0.1, 0.1, 0, 0.5}, 1}}; }},
        {"mask outside the frame", [](JobFrame& f) { f.masks = {{"highlight", {1.5, 0.1, 0.3, 0.5}, 1}}; }},
        {"loupe", [](JobFrame& f) { f.loupe = nan; f.loupe_x = 0.5; f.loupe_y = 0.5; }},
        {"loupe point", [](JobFrame& f) { f.loupe = 1.5; f.loupe_x = infinity; f.loupe_y = 0.5; }},
        {"cursor x", [](JobFrame& f) { f.cursor = JobFrame::Cursor{nan, 0.5, 1, 1, "arrow"}; }},
        {"cursor scale", [](JobFrame& f) { f.cursor = JobFrame::Cursor{0.5, 0.5, infinity, 1, "arrow"}; }},
        {"cursor opacity", [](JobFrame& f) { f.cursor = JobFrame::Cursor{0.5, 0.5, 1, nan, "arrow"}; }},
        {"cursor scale below 0", [](JobFrame& f) { f.cursor = JobFrame::Cursor{0.5, 0.5, -2, 1, "arrow"}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFrame frame = m_still;
        c.change(frame);
        EXPECT_EQ(pixels_of(frame), plain);
    }
    // A trail that is not finite is no trail: the cursor alone.
    JobFrame pointer = m_still;
    pointer.cursor = JobFrame::Cursor{0.5, 0.5, 1, 1, "arrow"};
    JobFrame trailed = pointer;
    trailed.trail = exporting::job::JobPoint{nan, 0.5};
    // Shows first that the cursor does change the picture; otherwise the equality below would also
    // hold if no cursor were drawn at all.
    EXPECT_NE(pixels_of(pointer), plain);
    EXPECT_EQ(pixels_of(trailed), pixels_of(pointer));
}

TEST_F(OverlayInput, HugeCursorIsCappedAtTheCanvas)
{
    // Unbounded, a scale of 10⁶ would ask for a sprite millions of pixels wide. Capped, the arrow
    // is as tall as the canvas at most and still drawn.
    for (const char* look : {"macos", "dot", "outline"}) {
        SCOPED_TRACE(look);
        m_job.style.cursor.look = look;
        JobFrame frame = m_still;
        frame.cursor = JobFrame::Cursor{0.05, 0.05, 1e6, 1, "arrow"};
        const std::vector<std::uint32_t> drawn = pixels_of(frame);
        // The same frame with opacity 0 serves as the picture without a cursor, rendered with the
        // same look. A difference therefore means that the capped cursor left pixels on the
        // canvas.
        frame.cursor->opacity = 0;
        EXPECT_NE(drawn, pixels_of(frame));
    }
}

} // namespace
} // namespace pellix_bridge::compositor
