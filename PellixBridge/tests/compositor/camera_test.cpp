/*
 * Checks the camera half of the compositor at two levels. Some tests call the colour, crop and
 * placement functions directly and compare their numbers; the others pass a picture or a decoded
 * movie frame through a whole render and read single pixels back. The render tests share three
 * builders, for the camera style, the job and the frame's motion, and change just the fields a
 * case is about. Expected positions are worked out by hand from those builders' values, so a new
 * camera size, pad rule or background colour there means new numbers in the tests. One test also
 * needs the ffmpeg command line.
 */
#include "compositor/camera/camera_layer.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "compositor_pixels.hpp"
#include "compositor/camera/camera_grade.hpp"
#include "compositor/camera/camera_placement.hpp"
#include "compositor/compositor.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/video_planes.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace pellix_bridge::compositor::camera {
namespace {

using exporting::job::ExportJob;
using exporting::job::JobFrame;
using exporting::job::JobStyle;
using test_pixels::Rgb;
using test_pixels::expect_near;
using test_pixels::picture_of;
using test_pixels::rgb_at;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The size is a share of the canvas's shorter side, and the bubble tests count on 0.25: 125 pixels
// on a 1000 × 500 canvas, 150 on 800 × 600. Grades, sharpening and mirroring are left as the
// style's defaults for each test to set.
JobStyle::Camera camera_style(std::string layout, std::string position = "bottomRight")
{
    JobStyle::Camera style;
    style.visible = true;
    style.shape = "circle";
    style.size = 0.25;
    style.position = std::move(position);
    style.layout = std::move(layout);
    return style;
}

// A grey canvas whose layout rectangle is inset by `pad`; the camera style as given.
ExportJob camera_job(int width, int height, double pad, const JobStyle::Camera& camera)
{
    ExportJob job;
    // The pad goes in twice, as the rectangle's origin and as the last field, the pad itself, from
    // which a bubble's margin follows. For 800 × 600 with pad 40 the rectangle is 40, 40, 720 ×
    // 520.
    job.layout = {width, height, pad, pad, width - 2 * pad, height - 2 * pad, 0, pad};
    job.style.background = {"solid", "#404040", {}, {}, {}, {}, {}};
    job.style.camera = camera;
    return job;
}

// Unzoomed and centred. The camera scale has to be 1 rather than 0, because a bubble with scale 0
// is not placed at all. Face position and flip stay unset for the tests that need them.
JobFrame still_frame()
{
    JobFrame frame;
    frame.zoom = 1;
    frame.focus_x = 0.5;
    frame.focus_y = 0.5;
    frame.camera_scale = 1;
    return frame;
}

// The job's background #404040 as channel values (0x40 is 64). The two must change together, since
// several checks compare with it at tolerance 0.
const Rgb grey{64, 64, 64};

// The twelve numbers are three rows, for red, green and blue out, each with three input gains and
// then a bias on the 0 to 1 scale. Contrast 1 gives gain 1.5 and bias -0.25, which keeps mid-grey
// in place: 0.5 × 1.5 - 0.25 = 0.5. Warmth scales a whole row, bias included, so with both set red
// becomes 1.5 × 1.1 = 1.65 and -0.25 × 1.1 = -0.275, and blue 1.35 and -0.225.
TEST(CameraColorMatrix, GradesAsGainsAndBias)
{
    struct Case {
        const char* name;
        double brightness, contrast, saturation, warmth;
        std::array<double, 12> expected;
    };
    const Case cases[] = {
        {"no grade", 0, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
        {"saturation -1: the luma weights", 0, 0, -1, 0,
            {0.213, 0.715, 0.072, 0, 0.213, 0.715, 0.072, 0, 0.213, 0.715, 0.072, 0}},
        {"warmth 1", 0, 0, 0, 1, {1.1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.9, 0}},
        {"brightness 1", 1, 0, 0, 0, {1.5, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 1.5, 0}},
        {"contrast 1", 0, 1, 0, 0, {1.5, 0, 0, -0.25, 0, 1.5, 0, -0.25, 0, 0, 1.5, -0.25}},
        {"contrast and warmth: the bias follows the row gain", 0, 1, 0, 1,
            {1.65, 0, 0, -0.275, 0, 1.5, 0, -0.25, 0, 0, 1.35, -0.225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<double, 12> m = camera_color_matrix(c.brightness, c.contrast, c.saturation, c.warmth);
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_NEAR(m[i], c.expected[i], 1e-12) << "number " << i;
    }
}

TEST(CameraGrade, NoGradeLeavesThePictureBitForBit)
{
    // Red reaches 31 × 8 = 248 and green 23 × 10 = 230, so both fit a byte without wrapping; the
    // product can reach 713 and needs the modulo.
    const Planar420Picture source(
        picture_of(32, 24, [](int x, int y) { return Rgb{x * 8, y * 10, (x * y) % 256}; }));
    const CameraRegion original = camera_region(source.view(), 0, 0, 32, 24);
    JobStyle::Camera style = camera_style("overlay");
    struct Case {
        const char* name;
        std::optional<double> grade;
        std::optional<double> sharpen;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"zero", 0.0, 0.0},
        {"sharpen below zero is no kernel", 0.0, -1.0},
        {"not finite counts as absent", nan, infinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.brightness = style.contrast = style.saturation = style.warmth = c.grade;
        style.sharpen = c.sharpen;
        // Grading changes the region in place, so each case starts from a fresh copy and the
        // original stays as the reference.
        CameraRegion region = original;
        grade_camera(region, grades_of(&style));
        // Exact equality on purpose: even a grade that multiplies by 1 and adds 0 after some
        // conversion could move the last bits, and a tolerance would hide that.
        EXPECT_EQ(region.pixels, original.pixels);
    }
    // A sharpening kernel sums to 1: a flat picture stays flat, an edge gains contrast.
    CameraRegion edge{3, 1, {0.2F, 0.2F, 0.2F, 1, 0.2F, 0.2F, 0.2F, 1, 0.8F, 0.8F, 0.8F, 1}};
    // Sharpen 0.4: σ 0.2, the edges repeat.
    grade_camera(edge, {0, 0, 0, 0, 0.4});
    // The middle and right pixels differ by 0.6, and 0.2 of that is 0.12, so the darker one falls
    // from 0.2 to 0.08 and the lighter one rises from 0.8 to 0.92. The left pixel has only equal
    // neighbours, the repeated border included, and keeps its value. Alpha is 1 throughout and
    // must stay 1.
    EXPECT_NEAR(edge.at(0, 0)[0], 0.2, 1e-6);
    EXPECT_NEAR(edge.at(1, 0)[0], 0.08, 1e-6);
    EXPECT_NEAR(edge.at(2, 0)[0], 0.92, 1e-6);
    EXPECT_NEAR(edge.at(2, 0)[3], 1, 1e-6);
}

// A flat camera colour through the whole compositor, the camera layout filling the canvas.
TEST(CameraGrade, FlatCameraThroughTheCompositor)
{
    const Planar420Picture flat(picture_of(64, 48, [](int, int) { return Rgb{100, 120, 80}; }));
    const PlanarImage camera = flat.view();
    struct Case {
        const char* name;
        // A pointer to the style's member lets each row set one grade by itself while the others
        // stay unset.
        std::optional<double> JobStyle::Camera::*grade;
        double value;
        Rgb expected;
    };
    // The expected colours follow from the matrix. Saturation -1 gives 0.213 × 100 + 0.715 × 120 +
    // 0.072 × 80 = 112.9, so 113 in all three channels. Contrast 1 gives 1.5 × 100 - 0.25 × 255 =
    // 86.25 for red, so 86. The tolerance of 2 leaves room for the trip through 4:2:0 planes and
    // rounding.
    const Case cases[] = {
        {"none", &JobStyle::Camera::brightness, 0, {100, 120, 80}},
        {"saturation -1", &JobStyle::Camera::saturation, -1, {113, 113, 113}},
        {"warmth 1", &JobStyle::Camera::warmth, 1, {110, 120, 72}},
        {"brightness 1", &JobStyle::Camera::brightness, 1, {150, 180, 120}},
        {"contrast 1", &JobStyle::Camera::contrast, 1, {86, 116, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStyle::Camera style = camera_style("camera");
        style.*c.grade = c.value;
        const ExportJob job = camera_job(160, 120, 0, style);
        Compositor compositor(job);
        const Canvas& frame = compositor.render(still_frame(), nullptr, &camera, std::nullopt, 0);
        expect_near(rgb_at(frame, 80, 60), c.expected, 2);
        // A point near the corner shows that the camera layout fills the canvas: the style's
        // circle shape must not cut it off here.
        expect_near(rgb_at(frame, 3, 3), c.expected, 2);
    }
}

// With pad 60 the margin is 30, so the right-hand squares start at 1000 - 30 - 125 = 845 and the
// bottom ones at 500 - 30 - 125 = 345. A flip slides the square towards the opposite side at the
// same height: half-way is (30 + 845) / 2 = 437.5. Scaling a top left bubble grows it away from
// its corner, so the origin stays at 30, 30.
TEST(CameraBubble, PlacedInItsCorner)
{
    const JobStyle::Camera base = camera_style("overlay");
    struct Case {
        const char* name;
        std::string position;
        double pad;
        double scale;
        std::optional<double> flip;
        std::optional<Rect> expected;
    };
    // 1000 × 500: m0 500, D 125; margin max(pad/2, 15).
    const Case cases[] = {
        {"top left", "topLeft", 60, 1, std::nullopt, Rect{30, 30, 125, 125}},
        {"top right", "topRight", 60, 1, std::nullopt, Rect{845, 30, 125, 125}},
        {"bottom left", "bottomLeft", 60, 1, std::nullopt, Rect{30, 345, 125, 125}},
        {"bottom right", "bottomRight", 60, 1, std::nullopt, Rect{845, 345, 125, 125}},
        {"unknown position is bottom right", "middle", 60, 1, std::nullopt, Rect{845, 345, 125, 125}},
        {"top right flipped over", "topRight", 60, 1, 1.0, Rect{30, 30, 125, 125}},
        {"half flipped", "bottomLeft", 60, 1, 0.5, Rect{437.5, 345, 125, 125}},
        {"flip not finite counts as 0", "topRight", 60, 1, nan, Rect{845, 30, 125, 125}},
        {"pad 0: 3 % of the shorter side", "topLeft", 0, 1, std::nullopt, Rect{15, 15, 125, 125}},
        {"scaled", "topLeft", 60, 2, std::nullopt, Rect{30, 30, 250, 250}},
        {"scale not finite counts as 1", "topLeft", 60, nan, std::nullopt, Rect{30, 30, 125, 125}},
        {"scale 0: no bubble", "topLeft", 60, 0, std::nullopt, std::nullopt},
        {"scale below 0: no bubble", "topLeft", 60, -1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStyle::Camera style = base;
        style.position = c.position;
        const std::optional<BubblePlacement> placed = place_bubble(1000, 500, c.pad, style, c.scale, c.flip);
        // Stops the case when one side is empty, so the expected square is read only when there is
        // one.
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (placed) {
            EXPECT_EQ(placed->square, *c.expected);
        }
    }
    // The corner radius as a share of the square's side: one half makes a full circle. A shape
    // name that isn't known gets the same fraction as the square.
    EXPECT_EQ(corner_fraction("circle"), 0.5);
    EXPECT_EQ(corner_fraction("rounded"), 0.22);
    EXPECT_EQ(corner_fraction("square"), 0.04);
    EXPECT_EQ(corner_fraction("hexagon"), 0.04);
}

TEST(CameraBubble, FaceCropAndCoverWindow)
{
    // A square frame: the whole frame, wherever the face is.
    for (const double face : {0.0, 0.3, 1.0})
        EXPECT_EQ(face_square(480, 480, face, 1 - face), (Rect{0, 0, 480, 480}));
    // The crop's side is the shorter one, 720, and it may slide only inside the frame, so its left
    // edge runs from 0 to 1280 - 720 = 560.
    EXPECT_EQ(face_square(1280, 720, 0, 0.5), (Rect{0, 0, 720, 720})) << "faceX 0: the left edge";
    EXPECT_EQ(face_square(1280, 720, 1, 0.5), (Rect{560, 0, 720, 720}));
    EXPECT_EQ(face_square(1280, 720, 0.5, 0.5), (Rect{280, 0, 720, 720}));
    // An absent or non-finite face position falls back to the middle.
    EXPECT_EQ(face_value(std::nullopt), 0.5);
    EXPECT_EQ(face_value(nan), 0.5);
    EXPECT_EQ(face_value(0.25), 0.25);

    // A 16:9 picture covering a 3:4 tile: scaled to the tile's height, the face point in the middle
    // as far as the picture still covers the tile.
    const Rect tile{100, 50, 300, 400};
    // Covering takes the larger scale, 400 / 360, so the window is 300 × 360 / 400 = 270 wide and
    // the full 360 high. It is given in the picture's own pixels; the tile's origin plays no part.
    // Centred, it starts at 320 - 135 = 185.
    const Rect middle = cover_window(640, 360, tile, 0.5, 0.5);
    EXPECT_NEAR(middle.x, 185, 1e-9);
    EXPECT_NEAR(middle.y, 0, 1e-9);
    EXPECT_NEAR(middle.w, 270, 1e-9);
    EXPECT_NEAR(middle.h, 360, 1e-9);
    EXPECT_NEAR(cover_window(640, 360, tile, 0, 0.5).x, 0, 1e-9);
    EXPECT_NEAR(cover_window(640, 360, tile, 1, 0.5).x, 370, 1e-9);
    // The face at 0.3 lies at 192, and 192 - 135 = 57. This tells centring with a limit at the
    // edges apart from spreading 0 to 1 evenly over the free 370 pixels, which would give 111.
    EXPECT_NEAR(cover_window(640, 360, tile, 0.3, 0.5).x, 57, 1e-9);
}

// Three upright bands, red, green and blue, the green one around 30 % across.
Rgb bands(int x, int width)
{
    if (x < width / 5)
        return {255, 0, 0};
    if (x < 2 * width / 5)
        return {0, 255, 0};
    return {0, 0, 255};
}

TEST(CameraTile, SplitTileFilledAndTheMirroredFaceIsTheSameFace)
{
    const Planar420Picture striped(picture_of(640, 360, [](int x, int) { return bands(x, 640); }));
    const PlanarImage camera = striped.view();
    JobFrame frame = still_frame();
    // At 640 pixels wide this is column 192, the middle of the green band, which covers columns
    // 128 to 255.
    frame.face_x = 0.3;
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "as recorded");
        JobStyle::Camera style = camera_style("split");
        style.mirror = mirror;
        const ExportJob job = camera_job(1920, 1080, 0, style);
        Compositor compositor(job);
        const Canvas& canvas = compositor.render(frame, nullptr, &camera, std::nullopt, 0);
        // The same canvas rectangle and pad as the job's, so the sample points follow the layout
        // rule rather than fixed numbers.
        const std::optional<Rect> tile = place_layout(LayoutKind::Split, {0, 0, 1920, 1080}, 0).camera;
        ASSERT_TRUE(tile);
        // The face's band fills the tile's middle either way.
        expect_near(rgb_at(canvas, static_cast<int>(tile->mid_x()), static_cast<int>(tile->mid_y())), {0, 255, 0}, 8);
        // The tile is filled to its corners; a mirror swaps what is left and right of the face.
        const Rgb left = rgb_at(canvas, static_cast<int>(tile->x + 3), static_cast<int>(tile->y + 3));
        const Rgb right = rgb_at(canvas, static_cast<int>(tile->max_x() - 4), static_cast<int>(tile->max_y() - 4));
        expect_near(left, mirror ? Rgb{0, 0, 255} : Rgb{255, 0, 0}, 8);
        expect_near(right, mirror ? Rgb{255, 0, 0} : Rgb{0, 0, 255}, 8);
        // Outside the tile, the background.
        expect_near(rgb_at(canvas, static_cast<int>(tile->x - 8), static_cast<int>(tile->mid_y())), grey, 0);
    }
}

TEST(CameraBubble, DrawnInEachCornerWithRimAndShadow)
{
    const Planar420Picture flat(picture_of(320, 240, [](int, int) { return Rgb{200, 30, 30}; }));
    const PlanarImage camera = flat.view();
    struct Case {
        const char* name;
        std::string position;
        double flip;
        // The circle's middle is margin plus radius from the canvas edges: 20 + 75 = 95, and on
        // the far sides 800 - 95 = 705 and 600 - 95 = 505.
        int centre_x, centre_y;
    };
    // 800 × 600, pad 40: margin 20, D 150.
    const Case cases[] = {
        {"top left", "topLeft", 0, 95, 95},
        {"top right", "topRight", 0, 705, 95},
        {"bottom left", "bottomLeft", 0, 95, 505},
        {"bottom right", "bottomRight", 0, 705, 505},
        {"top right flipped to the left", "topRight", 1, 95, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStyle::Camera style = camera_style("overlay", c.position);
        const ExportJob job = camera_job(800, 600, 40, style);
        Compositor compositor(job);
        JobFrame frame = still_frame();
        frame.camera_flip = c.flip;
        const Canvas& canvas = compositor.render(frame, nullptr, &camera, std::nullopt, 0);
        expect_near(rgb_at(canvas, c.centre_x, c.centre_y), {200, 30, 30}, 3);
        // A circle: its square's corner shows what is under it, the far corner of the canvas is
        // untouched.
        EXPECT_NE(rgb_at(canvas, c.centre_x - 70, c.centre_y - 70).r, 200);
        expect_near(rgb_at(canvas, 800 - c.centre_x, 600 - c.centre_y), grey, 0);
        // The rim lightens just outside the circle's top; the shadow darkens below its bottom.
        EXPECT_GT(rgb_at(canvas, c.centre_x, c.centre_y - 76).g, grey.g);
        // The radius is 75, so this point is 5 pixels below the circle and the rim's point 1 pixel
        // above it. Both lie outside the camera picture, whose own green is 30.
        EXPECT_LT(rgb_at(canvas, c.centre_x, c.centre_y + 80).g, grey.g);
    }
}

// A camera shown much smaller than it is, as a bubble shows a large face crop, is read at half its
// size first: an upright red-to-blue edge must still land where the window puts it, to a fraction
// of a pixel, mirrored or not, with the flat colours either side unchanged.
TEST(CameraBubble, ShrunkCameraKeepsItsEdgesInPlace)
{
    // Even, so the edge falls between two chroma blocks and no block mixes red with blue. It is
    // also off the middle of 320, so a mirrored edge belongs somewhere else, at 190, and a lost
    // mirror would show.
    constexpr int edge = 130;
    const Planar420Picture split(picture_of(320, 240, [](int x, int) { return x < edge ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }));
    const PlanarImage camera = split.view();
    struct Case {
        double reduction;
        bool mirror;
    };
    const Case cases[] = {{1.2, false}, {1.2, true}, {1.6, false}, {1.6, true}, {3, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reduced " << c.reduction << (c.mirror ? ", mirrored" : ""));
        // The origin's quarter pixel and the mostly fractional sizes keep the target off the pixel
        // grid, so a placement rounded to whole pixels would use up most of the allowed error.
        const Rect target{10.25, 20, 320 / c.reduction, 240 / c.reduction};
        // New for each case, so no case can lean on what an earlier one left in it, and declared
        // before the placed image so that it outlives the reads below.
        CameraScratch scratch;
        const PlacedImage* shown = camera_picture(camera, {0, 0, 320, 240}, c.mirror, target, {}, scratch);
        ASSERT_NE(shown, nullptr);
        // The placed image has its own origin on the canvas, so a canvas row or column must have
        // that origin taken off before a pixel is read.
        const int row = static_cast<int>(target.mid_y()) - shown->y;
        const auto red = [&](int column) { return static_cast<double>(channels_of(shown->image.pixel(column, row)).r); };
        const int width = shown->image.width();
        // Read a little way in from both sides, since the outermost columns may be only partly
        // covered by the fractional target.
        const double left = red(2);
        const double right = red(width - 3);
        EXPECT_NEAR(left, c.mirror ? 0 : 255, 3);
        EXPECT_NEAR(right, c.mirror ? 255 : 0, 3);
        // Where red crosses half-way, between pixel centres.
        const double half = (left + right) / 2;
        std::optional<double> crossing;
        // Takes the first pair of neighbours on opposite sides of the half value and interpolates
        // between their centres, hence the added 0.5. With reds 200 and 50 and half 127.5, the
        // crossing is 72.5 / 150 = 0.48 of a pixel past the first centre. Asking for unequal
        // values keeps two pixels both exactly at half from dividing by zero.
        for (int column = 0; column + 1 < width && !crossing; ++column)
            if ((red(column) - half) * (red(column + 1) - half) <= 0 && red(column) != red(column + 1))
                crossing = shown->x + column + 0.5 + (half - red(column)) / (red(column + 1) - red(column));
        ASSERT_TRUE(crossing);
        const double shown_edge = c.mirror ? 320 - edge : edge;
        // For a reduction of 1.6 the edge belongs at 10.25 + 130 / 1.6 = 91.5, and mirrored at
        // 10.25 + 190 / 1.6 = 129.
        EXPECT_NEAR(*crossing, target.x + shown_edge / c.reduction, 0.3);
    }
}

// A cut-out camera as the cut-out writer makes it: ProRes 4444 with alpha, here transparent on
// its left half. Decoded as the exporter decodes it, the background shows where it is clear.
TEST(CameraCutOut, BackgroundShowsOutsideThePerson)
{
    pellix_testing::ScratchFolder folder;
    const std::filesystem::path movie = folder / "webcam-cutout.mov";
    // The alpha expression clears columns 0 to 31 of 64 and leaves the rest opaque, while the
    // other three expressions copy the colour planes unchanged, so the clear half still holds red
    // underneath.
    const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
        "-i", "color=c=0xc81e1e:s=64x48:r=10:d=0.3", "-vf",
        "format=yuva444p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='if(lt(X,32),0,255)'", "-c:v", "prores_ks",
        "-profile:v", "4444", "-pix_fmt", "yuva444p10le", movie.string()});
    ASSERT_EQ(made.exit_code, 0) << made.errors;
    auto file = platform::ffmpeg::MovieFile::open(movie);
    ASSERT_TRUE(file) << file.error().display();
    auto reader = platform::ffmpeg::VideoReader::open(
        std::move(*file), 0, {.pixel_format = platform::ffmpeg::PixelFormat::Planar420});
    ASSERT_TRUE(reader) << reader.error().display();
    auto decoded = reader->next();
    // Two things are checked: that reading did not fail, and that it gave a frame rather than
    // nothing. Both must hold before the double dereference below.
    ASSERT_TRUE(decoded && *decoded);
    const std::optional<PlanarImage> planes = planar_view(**decoded);
    ASSERT_TRUE(planes);
    ASSERT_NE(planes->a, nullptr) << "the alpha plane comes through";

    // The canvas is twice the movie's size, so the alpha edge at column 32 lands at 64. The
    // samples at 20 and 108 are 44 pixels to either side of it, well away from any blending at the
    // edge.
    const ExportJob job = camera_job(128, 96, 0, camera_style("camera"));
    Compositor compositor(job);
    const Canvas& canvas = compositor.render(still_frame(), nullptr, &*planes, std::nullopt, 0);
    expect_near(rgb_at(canvas, 20, 48), grey, 1);
    // The source colour 0xc81e1e as decimals; the wider tolerance allows for the lossy codec and
    // the colour conversion.
    expect_near(rgb_at(canvas, 108, 48), {200, 30, 30}, 6);
    EXPECT_EQ(channels_of(canvas.pixel(20, 48)).a, 255U) << "the frame stays opaque";
}

} // namespace
} // namespace pellix_bridge::compositor::camera
