// pellix-export-tool frame as a developer runs it: jobs and pictures written here, the frame it
// writes read back pixel by pixel.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compositor/geometry.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace frame_testing;
using pellix_bridge::platform::pictures::Picture;
namespace compositor = pellix_bridge::compositor;

// A job of one or more frames: the layout and style pieces are JSON object members.
std::string job_text(int width, int height, const std::string& layout, const std::string& style,
    const std::string& frames = R"({"t":0,"zoom":1,"focusX":0.5,"focusY":0.5,"ripples":[],"cameraScale":1})")
{
    // Doubled braces are literal braces to fmt. The inserted pieces are not scanned again, so
    // callers write theirs single, and they pass bare members without the enclosing object. The
    // media and output paths are placeholders, since the frame command is given its pictures
    // separately.
    return fmt::format(R"({{"media":"/none.mov","output":"/none.mp4","format":"mp4","fps":30,"bitrate":2000000,)"
                       R"("layout":{{"width":{},"height":{},{}}},)"
                       R"("style":{{"cursor":{{"visible":false,"size":1,"clickEffect":false}},{}}},)"
                       R"("frames":[{}]}})",
        width, height, layout, style, frames);
}

// Solid #ff8000 is 255, 128, 0. With the shadow at 0 nothing tints the area around the screen, so
// tests can ask for the exact colour there.
const std::string orange_background = R"("background":{"type":"solid","color":"#ff8000"},"shadow":0)";

TEST_F(ExportToolFrame, BackgroundCornersAndTheRoundedScreen)
{
    // The screen covers x 40 to 600 and y 40 to 320, with corners of radius 40.
    const Picture out = frame(
        job_text(640, 360, R"("x":40,"y":40,"w":560,"h":280,"radius":40,"pad":40)", orange_background), "grey.png");
    ASSERT_EQ(out.width, 640);
    ASSERT_EQ(out.height, 360);
    // The four outermost pixels of the 640 by 360 canvas; a background one pixel short on any side
    // would show here.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 359}, std::pair{639, 359}})
        expect_near(out, x, y, {255, 128, 0}, 0);
    // The corner's arc is centred on (80, 80). The middle of this pixel lies 36.5 away in both
    // directions, about 51.6 in all, which is beyond the radius of 40.
    expect_near(out, 43, 43, {255, 128, 0}, 0); // just outside the rounded corner
    expect_near(out, 320, 41, {128, 128, 128}, 2); // just inside the screen; BT.601 grey stays grey
    expect_near(out, 320, 180, {128, 128, 128}, 2);
}

TEST_F(ExportToolFrame, ShadowDarkensBelowAndNotAbove)
{
    const Picture out = frame(job_text(640, 480, R"("x":100,"y":100,"w":440,"h":280,"radius":10,"pad":100)",
                                  R"("background":{"type":"solid","color":"#ff8000"},"shadow":0.6,"shadowDistance":1)"),
        "grey.png");
    // The sum of the channels of #ff8000, 383, whose blue is 0. The pixel below has to fall under
    // 323 to count as shadowed.
    const int orange = 255 + 128;
    // The screen spans y 100 to 380, so this pixel is 8 below it and the next one 8 above. With
    // shadowDistance 1 only the lower one may darken; both pixels above must keep the plain
    // background exactly.
    EXPECT_LT(brightness(at(out, 320, 388)), orange - 60);
    EXPECT_EQ(brightness(at(out, 320, 92)), orange);
    EXPECT_EQ(brightness(at(out, 320, 60)), orange);
}

// At zoom 2 half the width and half the height stay visible, so a focus on a corner shows exactly
// one coloured quarter of the picture.
TEST_F(ExportToolFrame, ZoomOnACornerShowsThatQuarter)
{
    struct Case {
        const char* focus;
        Rgb expected;
    };
    const Case cases[] = {
        {R"("focusX":0,"focusY":0)", {255, 0, 0}},
        {R"("focusX":1,"focusY":0)", {0, 255, 0}},
        {R"("focusX":0,"focusY":1)", {0, 0, 255}},
        {R"("focusX":1,"focusY":1)", {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        // Braces are doubled here because this text is itself a format string, unlike the default
        // frame of job_text.
        const std::string frames = fmt::format(R"({{"t":0,"zoom":2,{},"ripples":[],"cameraScale":1}})", c.focus);
        const Picture out = frame(job_text(400, 300, R"("x":50,"y":50,"w":300,"h":200,"radius":0,"pad":50)",
                                      orange_background, frames),
            "quarters.png");
        // The screen covers x 50 to 350 and y 50 to 250. The outer two points lie just inside
        // opposite corners and the third at the centre, so a view shifted towards another quarter
        // would show its colour at one of them.
        for (const auto& [x, y] : {std::pair{52, 52}, std::pair{200, 150}, std::pair{347, 247}})
            expect_near(out, x, y, c.expected, 6);
    }
}

TEST_F(ExportToolFrame, DeviceFrameButtonAndBezel)
{
    const Picture out = frame(job_text(1920, 1080, R"("x":160,"y":160,"w":1600,"h":760,"radius":0,"pad":160)",
                                  orange_background + R"(,"deviceFrame":true)"),
        "grey.png");
    // The same rectangle as the job's layout, put through the compositor's own geometry. The
    // sample points therefore follow the device's measurements instead of repeating them as
    // numbers.
    const compositor::DeviceGeometry device = compositor::device_geometry({160, 160, 1600, 760});
    for (const compositor::Rect& button : compositor::device_buttons(device)) {
        // Each button's middle where it stands out of the body: warm metal, between the darkest
        // and the lightest stop of the gradient.
        const bool bottom = button.y > device.outer.mid_y();
        const int y = static_cast<int>(bottom ? button.max_y() - 3 : button.y + 3);
        const Rgb metal = at(out, static_cast<int>(button.mid_x()), y);
        // The bounds are shares of 255, so red has to lie between 100 and 206. Red not below blue
        // is what makes the metal warm.
        EXPECT_GE(metal.r, 0.39 * 255);
        EXPECT_LE(metal.r, 0.81 * 255);
        EXPECT_GE(metal.r, metal.b);
    }
    // Steps up from the device's lower edge past the band and then a quarter of the bezel's
    // thickness, which lands within the dark bezel and clear of the screen.
    expect_near(out, static_cast<int>(device.outer.mid_x()),
        static_cast<int>(device.outer.max_y() - device.band - device.bezel / 4), {5, 5, 6}, 1);
    expect_near(out, static_cast<int>(device.screen.mid_x()), static_cast<int>(device.screen.mid_y()), {128, 128, 128}, 2);
}

TEST_F(ExportToolFrame, AlwaysTheCanvasSize)
{
    // Extreme layouts: the first rectangle reaches beyond the canvas on all sides and its radius
    // exceeds half its height, the second has no width and a negative radius. Only the size of the
    // result is checked, not what is drawn.
    const std::string layouts[] = {
        R"("x":-300,"y":-200,"w":1000,"h":800,"radius":900,"pad":10)",
        R"("x":10,"y":10,"w":0,"h":100,"radius":-5,"pad":0)",
    };
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        const Picture out = frame(job_text(322, 242, layout, orange_background + R"(,"deviceFrame":true,"inset":0.5)"),
            "quarters.png");
        EXPECT_EQ(out.width, 322);
        EXPECT_EQ(out.height, 242);
    }
}

TEST_F(ExportToolFrame, FailuresAndWarnings)
{
    // The screen fills the whole small canvas, as these cases look at messages and exit codes, not
    // at pixels.
    const std::string layout = R"("x":0,"y":0,"w":64,"h":36,"radius":0,"pad":0)";
    pellix_testing::write_content(m_folder / "job.json", job_text(64, 36, layout, orange_background));
    // Valid JSON that lacks nearly everything a job needs, so it is the job reader that refuses it
    // and not the JSON parser.
    pellix_testing::write_content(m_folder / "broken.json", R"({"media":"/x"})");
    pellix_testing::write_content(m_folder / "picture.json",
        job_text(64, 36, layout, R"("background":{"type":"image","path":"/nonexistent/bg.png"},"shadow":0)"));
    const std::string job = (m_folder / "job.json").string();
    const std::string screen = (m_folder / "grey.png").string();
    const std::string out = (m_folder / "out.png").string();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exit_code;
        std::string printed;
    };
    // Exit code 2 marks a command line that was refused before any work, 1 a failure while
    // drawing. A missing background picture is neither: the frame is still written, with exit code
    // 0 and a warning.
    const Case cases[] = {
        {"no such frame", {"frame", job, "1", screen, out}, 1, "the job has no frame 1 (it has 1)"},
        {"not a job", {"frame", (m_folder / "broken.json").string(), "0", screen, out}, 1, "invalid export job: "},
        {"no screen picture", {"frame", job, "0", (m_folder / "none.png").string(), out}, 1, "could not open the picture"},
        {"index not a number", {"frame", job, "-1", screen, out}, 2, "whole number"},
        {"too few arguments", {"frame", job, "0", out}, 2, "usage"},
        {"camera without picture", {"frame", job, "0", screen, out, "--camera"}, 2, "--camera needs a picture"},
        {"caption without text", {"frame", job, "0", screen, out, "--caption"}, 2, "--caption needs a text"},
        {"progress not a number", {"frame", job, "0", screen, out, "--caption", "hi", "--progress", "half"}, 2,
            "--progress takes a number from 0 to 1"},
        {"unknown command", {"render"}, 2, "unknown command render"},
        {"background left out", {"frame", (m_folder / "picture.json").string(), "0", screen, out}, 0,
            "The background picture was left out: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.errors;
        // Warnings are part of the JSON on standard output while failures go to standard error, so
        // the place to search depends on the expected exit code. Only a fragment of the text is
        // compared.
        const std::string& printed = c.exit_code == 0 ? result.output : result.errors;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
    // A camera picture with a camera style that asks for the camera layout: no screen is drawn,
    // the camera fills the layout.
    pellix_testing::write_content(m_folder / "camera.json",
        job_text(64, 36, layout,
            orange_background
                + R"(,"camera":{"visible":true,"shape":"circle","size":0.2,"position":"topLeft","mirror":false,"layout":"camera"})"));
    const std::string quarters = (m_folder / "quarters.png").string();
    const auto camera = run({"frame", (m_folder / "camera.json").string(), "0", screen, "--camera", quarters, out});
    ASSERT_EQ(camera.exit_code, 0) << camera.errors;
    // Compared as exact text: nlohmann::json writes object keys in sorted order, so "frame" comes
    // before "warnings". The empty list also shows that the camera layout raised no warning.
    EXPECT_EQ(camera.output, R"({"frame":")" + out + R"(","warnings":[]})" + "\n");
    const auto drawn = pellix_bridge::media::read_picture(out);
    ASSERT_TRUE(drawn);
    // On the 64 by 36 canvas the quarters meet at (32, 18). Red at the upper left and white at the
    // lower right mean that the camera picture fills the frame unmirrored; the grey screen would
    // give 128 in each channel.
    expect_near(*drawn, 8, 9, {255, 0, 0}, 8);
    expect_near(*drawn, 56, 27, {255, 255, 255}, 8);
}

TEST_F(ExportToolFrame, CaptionWithItsHighlightedWord)
{
    const std::string layout = R"("x":0,"y":0,"w":960,"h":540,"radius":0,"pad":0)";
    pellix_testing::write_content(m_folder / "job.json",
        job_text(960, 540, layout,
            R"("background":{"type":"solid","color":"#0000ff"},"shadow":0,)"
            R"("captions":{"look":"pill","size":2,"position":"bottom","highlightWords":true})"));
    const std::string out = (m_folder / "out.png").string();
    // Draws the caption at the given progress and counts highlight-coloured pixels in the left and
    // right halves of the canvas. Every call overwrites the same output file.
    const auto counts = [&](const std::string& progress) {
        const auto result = run({"frame", (m_folder / "job.json").string(), "0", (m_folder / "grey.png").string(),
            "--caption", "one two", "--progress", progress, out});
        EXPECT_EQ(result.exit_code, 0) << result.errors;
        const auto picture = pellix_bridge::media::read_picture(out);
        std::pair<int, int> yellow{0, 0};
        // An unreadable picture returns zero counts, which then fail the greater-than checks
        // below. ASSERT macros cannot be used here because they return without a value.
        if (!picture)
            return yellow;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                const Rgb c = at(*picture, x, y);
                // The highlight is 255, 214, 10, with 3 allowed either way. The blue background
                // and the grey screen are far from it, so only the caption can add to the counts.
                if (std::abs(c.r - 255) <= 3 && std::abs(c.g - 214) <= 3 && std::abs(c.b - 10) <= 3)
                    ++(x < 480 ? yellow.first : yellow.second);
            }
        return yellow;
    };
    // At 0.9 the caption is nearly over, so the second of its two words is lit; at 0.1 it is the
    // first. The zero on the other side shows that just one word is lit at a time, and more than
    // 20 pixels rules out a few stray matches.
    const auto late = counts("0.9");
    EXPECT_EQ(late.first, 0);
    EXPECT_GT(late.second, 20) << "the second word";
    const auto early = counts("0.1");
    EXPECT_GT(early.first, 20) << "the first word";
    EXPECT_EQ(early.second, 0);
}

} // namespace
