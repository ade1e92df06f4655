#include "compositor/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "compositor_pixels.hpp"
#include "compositor/geometry.hpp"
#include "compositor/planar_image.hpp"
#include "compositor/video_planes.hpp"
#include "cursor/png.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/movie_file.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace pellix_bridge::compositor {
namespace {

using test_pixels::Rgb;
using test_pixels::expect_near;
using test_pixels::picture_of;
using test_pixels::rgb_at;

// Red, green, blue and white quarters, top left to bottom right.
Rgb quarters(int x, int y, int width, int height)
{
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
}

int brightness(Rgb c)
{
    return c.r + c.g + c.b;
}

using exporting::job::ExportJob;
using exporting::job::JobFrame;
using exporting::job::JobStyle;

// An orange canvas with the screen content rectangle inset by `pad` on every side.
ExportJob padded_job(int width, int height, double pad, double radius)
{
    ExportJob job;
    job.layout = {width, height, pad, pad, width - 2 * pad, height - 2 * pad, radius, pad};
    job.style.background = {"solid", "#ff8000", {}, {}, {}, {}, {}};
    return job;
}

JobFrame motion(double zoom, double focus_x, double focus_y)
{
    JobFrame frame;
    frame.zoom = zoom;
    frame.focus_x = focus_x;
    frame.focus_y = focus_y;
    frame.camera_scale = 1;
    return frame;
}

const JobFrame still = motion(1, 0.5, 0.5);

TEST(CompositorFrames, BackgroundAndRoundedScreen)
{
    const ExportJob job = padded_job(640, 360, 40, 40);
    Compositor compositor(job);
    const Planar420Picture grey(picture_of(320, 180, [](int, int) { return Rgb{128, 128, 128}; }));
    const PlanarImage screen = grey.view();
    const Canvas& frame = compositor.render(still, &screen, nullptr, std::nullopt, 0);
    ASSERT_EQ(frame.width(), 640);
    ASSERT_EQ(frame.height(), 360);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 359}, std::pair{639, 359}})
        expect_near(rgb_at(frame, x, y), {255, 128, 0}, 0);
    // Just outside the rounded corner, inside the content's bounding box: still background.
    expect_near(rgb_at(frame, 42, 42), {255, 128, 0}, 0);
    // Just inside the screen along the top edge and in the middle: the BT.601 grey comes back grey.
    expect_near(rgb_at(frame, 320, 41), {128, 128, 128}, 2);
    expect_near(rgb_at(frame, 320, 180), {128, 128, 128}, 2);
    expect_near(rgb_at(frame, 41, 180), {128, 128, 128}, 2);
    EXPECT_TRUE(compositor.warnings().empty());
}

TEST(CompositorFrames, ShadowDarkensBelowAndNotAbove)
{
    ExportJob job = padded_job(640, 480, 100, 10);
    job.style.shadow = 0.6;
    job.style.shadow_distance = 1.0;
    Compositor compositor(job);
    const Canvas& frame = compositor.render(still, nullptr, nullptr, std::nullopt, 0);
    const int below = brightness(rgb_at(frame, 320, 380 + 8));
    const int above = brightness(rgb_at(frame, 320, 100 - 8));
    const int far_above = brightness(rgb_at(frame, 320, 100 - 30));
    const int orange = 255 + 128;
    EXPECT_LT(below, orange - 60) << "the shadow falls below";
    EXPECT_LT(below, above) << "darker below than above";
    EXPECT_EQ(far_above, orange) << "nothing reaches far above";
    // No screen picture: the content area shows the shadow's own middle, the screen layer is left out.
    EXPECT_LT(brightness(rgb_at(frame, 320, 240)), orange);

    job.layout.pad = 0;
    Compositor flat(job);
    EXPECT_EQ(brightness(rgb_at(flat.render(still, nullptr, nullptr, std::nullopt, 0), 320, 388)), orange)
        << "no padding, no shadow";
}

TEST(CompositorFrames, ZoomOnACornerShowsThatQuarter)
{
    const ExportJob job = padded_job(400, 300, 50, 0);
    Compositor compositor(job);
    const Planar420Picture source(picture_of(320, 240, [](int x, int y) { return quarters(x, y, 320, 240); }));
    const PlanarImage screen = source.view();
    struct Case {
        const char* name;
        JobFrame motion;
        Rgb expected;
    };
    const Case cases[] = {
        {"top left", motion(2, 0, 0), {255, 0, 0}},
        {"top right", motion(2, 1, 0), {0, 255, 0}},
        {"bottom left", motion(2, 0, 1), {0, 0, 255}},
        {"bottom right", motion(2, 1, 1), {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Canvas& frame = compositor.render(c.motion, &screen, nullptr, std::nullopt, 0);
        for (const auto& [x, y] : {std::pair{52, 52}, std::pair{200, 150}, std::pair{347, 247}})
            expect_near(rgb_at(frame, x, y), c.expected, 6);
    }
    // Unzoomed, the quarters sit where they are; the frame does not depend on the one before.
    const Canvas& whole = compositor.render(still, &screen, nullptr, std::nullopt, 0);
    expect_near(rgb_at(whole, 60, 60), {255, 0, 0}, 6);
    expect_near(rgb_at(whole, 340, 240), {255, 255, 255}, 6);
}

// The scaler keeps its filters from frame to frame while the window stays where it was; every
// frame must still come out as it does drawn alone, bit for bit, whatever was drawn before.
TEST(CompositorFrames, AFrameIsTheSameWhateverWasDrawnBeforeIt)
{
    const ExportJob job = padded_job(480, 270, 30, 12);
    // Fine detail everywhere, so a filter of another window or scale shows.
    const Planar420Picture source(picture_of(320, 180, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>((x * 37 + y * 11) % 256), static_cast<std::uint8_t>((x * x + 3 * y) % 256),
            static_cast<std::uint8_t>((x ^ y) * 5 % 256)};
    }));
    const PlanarImage screen = source.view();
    // Repeats, a zoom moving by a hair, the same zoom elsewhere, one window each way, and back.
    const JobFrame sequence[] = {motion(1, 0.5, 0.5), motion(1.3, 0.5, 0.5), motion(1.3, 0.5, 0.5),
        motion(1.3000001, 0.5, 0.5), motion(1.3, 0.2, 0.7), motion(1.3, 0.2, 0.7), motion(2.5, 0.9, 0.1),
        motion(1.3, 0.5, 0.5), motion(1, 0.5, 0.5)};
    Compositor running(job);
    for (std::size_t i = 0; i < std::size(sequence); ++i) {
        SCOPED_TRACE(i);
        const Canvas& drawn = running.render(sequence[i], &screen, nullptr, std::nullopt, 0);
        Compositor fresh(job);
        const Canvas& alone = fresh.render(sequence[i], &screen, nullptr, std::nullopt, 0);
        ASSERT_EQ(drawn.width(), alone.width());
        ASSERT_EQ(drawn.height(), alone.height());
        EXPECT_TRUE(std::equal(drawn.pixels().begin(), drawn.pixels().end(), alone.pixels().begin()));
    }
}

TEST(CompositorFrames, DeviceFrameBodyBezelAndIsland)
{
    ExportJob job = padded_job(1920, 1080, 160, 0);
    job.style.device_frame = true;
    Compositor compositor(job);
    const Planar420Picture grey(picture_of(160, 90, [](int, int) { return Rgb{128, 128, 128}; }));
    const PlanarImage screen = grey.view();
    const Canvas& frame = compositor.render(still, &screen, nullptr, std::nullopt, 0);
    const DeviceGeometry device = device_geometry({160, 160, 1600, 760});

    // The middle of the first bottom button, outside the body: metal, somewhere between the
    // gradient's darkest and lightest stops, warm grey.
    const Rect button = device_buttons(device)[0];
    const Rgb metal = rgb_at(frame, static_cast<int>(button.mid_x()), static_cast<int>(button.max_y() - 2));
    EXPECT_GE(metal.r, 0.39 * 255);
    EXPECT_LE(metal.r, 0.81 * 255);
    EXPECT_GE(metal.r, metal.g);
    EXPECT_GE(metal.g, metal.b);
    // Between the band and the screen: the bezel's near-black.
    const int bezel_x = static_cast<int>(device.outer.mid_x());
    const int bezel_y = static_cast<int>(device.outer.max_y() - device.band - device.bezel / 4);
    expect_near(rgb_at(frame, bezel_x, bezel_y), {5, 5, 6}, 1);
    // The screen inside the bezel, and the island over it.
    expect_near(rgb_at(frame, static_cast<int>(device.screen.mid_x()), static_cast<int>(device.screen.mid_y())),
        {128, 128, 128}, 2);
    const IslandGeometry island = island_geometry(device);
    expect_near(rgb_at(frame, static_cast<int>(island.island.mid_x()), static_cast<int>(island.island.y + 3)),
        {0, 0, 0}, 0);
    expect_near(rgb_at(frame, 0, 0), {255, 128, 0}, 0);
}

TEST(CompositorFrames, AlwaysTheCanvasSize)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Planar420Picture source(picture_of(64, 48, [](int x, int y) { return quarters(x, y, 64, 48); }));
    const PlanarImage screen = source.view();
    struct Case {
        const char* name;
        Rect layout;
        double radius;
        bool device;
        std::optional<double> inset;
    };
    const Case cases[] = {
        {"reaching beyond the canvas", {-100, -50, 600, 400}, 30, false, 0.1},
        {"device beyond the canvas", {-100, -50, 600, 400}, 30, true, 0.5},
        {"not finite", {nan, 0, 100, 100}, 0, true, std::nullopt},
        {"no width", {10, 10, 0, 100}, -4, false, std::nullopt},
        {"negative radius", {10, 10, 100, 80}, -40, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportJob job = padded_job(320, 240, 20, 0);
        job.layout = {320, 240, c.layout.x, c.layout.y, c.layout.w, c.layout.h, c.radius, 20};
        job.style.device_frame = c.device;
        job.style.inset = c.inset;
        job.style.shadow = 0.5;
        Compositor compositor(job);
        const Canvas& frame = compositor.render(motion(nan, nan, nan), &screen, nullptr, std::nullopt, 0);
        EXPECT_EQ(frame.width(), 320);
        EXPECT_EQ(frame.height(), 240);
    }
    ExportJob square = padded_job(320, 240, 0, -40);
    square.layout = {320, 240, 10, 10, 100, 80, -40, 0};
    Compositor compositor(square);
    SCOPED_TRACE("a negative radius draws square corners");
    expect_near(rgb_at(compositor.render(still, &screen, nullptr, std::nullopt, 0), 10, 10), {255, 0, 0}, 6);
}

TEST(CompositorFrames, CameraLayoutDrawsNoScreen)
{
    ExportJob job = padded_job(320, 240, 20, 0);
    job.style.camera = JobStyle::Camera{true, "circle", 0.2, "bottomRight", false, "camera", {}, {}, {}, {}, {}};
    Compositor compositor(job);
    const Planar420Picture source(picture_of(64, 48, [](int, int) { return Rgb{0, 0, 255}; }));
    const PlanarImage screen = source.view();
    // A camera clear all over (a cut-out without a person): where it lets the background through,
    // no screen shows under it.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(64) * 48, 0);
    PlanarImage camera = screen;
    camera.a = clear.data();
    camera.a_stride = 64;
    const Canvas& with_camera = compositor.render(still, &screen, &camera, std::nullopt, 0);
    expect_near(rgb_at(with_camera, 160, 120), {255, 128, 0}, 0);
    // Without a camera picture the layout is the screen's.
    const Canvas& without = compositor.render(still, &screen, nullptr, std::nullopt, 0);
    expect_near(rgb_at(without, 160, 120), {0, 0, 255}, 6);
}

// A PNG whose header declares `width` × `height` pixels and holds nothing else that decodes.
std::string png_header(std::uint32_t width, std::uint32_t height)
{
    std::string chunk = "IHDR";
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<char>((value >> shift) & 255));
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(static_cast<char>((crc >> shift) & 255));
    return png;
}

TEST(CompositorBackground, PictureCoversOrLeavesBlackWithAWarning)
{
    pellix_testing::ScratchFolder folder;
    // Red over blue halves, 100 × 100, on a 200 × 100 canvas: doubled, a quarter cut off each end.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            for (const int channel : y < 50 ? std::array{255, 0, 0, 255} : std::array{0, 0, 255, 255})
                rgba.push_back(static_cast<std::uint8_t>(channel));
    pellix_testing::write_content(folder / "halves.png", *cursor::encode_png(100, 100, rgba));
    pellix_testing::write_content(folder / "text.png", "not a picture");
    pellix_testing::write_content(folder / "huge.png", png_header(20000, 20000));
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::string file;
        std::optional<double> blur;
        Rgb top;
        Rgb bottom;
        bool warned;
    };
    const Case cases[] = {
        {"covers", "halves.png", std::nullopt, {255, 0, 0}, {0, 0, 255}, false},
        {"blurred keeps its ends", "halves.png", 0.5, {255, 0, 0}, {0, 0, 255}, false},
        {"missing", "absent.png", std::nullopt, {0, 0, 0}, {0, 0, 0}, true},
        {"a folder", ".", std::nullopt, {0, 0, 0}, {0, 0, 0}, true},
        {"a FIFO", "fifo.png", std::nullopt, {0, 0, 0}, {0, 0, 0}, true},
        {"not a picture", "text.png", std::nullopt, {0, 0, 0}, {0, 0, 0}, true},
        {"over 100 megapixels", "huge.png", std::nullopt, {0, 0, 0}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportJob job = padded_job(200, 100, 0, 0);
        job.style.background = {"image", {}, {}, {}, {}, (folder / c.file).string(), c.blur};
        Compositor compositor(job);
        const Canvas& frame = compositor.render(still, nullptr, nullptr, std::nullopt, 0);
        ASSERT_EQ(frame.width(), 200);
        expect_near(rgb_at(frame, 0, 0), c.top, c.blur ? 12 : 2);
        expect_near(rgb_at(frame, 199, 99), c.bottom, c.blur ? 12 : 2);
        ASSERT_EQ(compositor.warnings().size(), c.warned ? 1U : 0U);
        if (c.warned) {
            EXPECT_TRUE(compositor.warnings()[0].starts_with("The background picture was left out: "))
                << compositor.warnings()[0];
        }
    }
}

} // namespace
} // namespace pellix_bridge::compositor

namespace pellix_bridge::compositor {
namespace {

// Red frames made by the ffmpeg command line, converted with one matrix and tagged (or not) as
// such: the compositor must read each with its own matrix to get red back.
TEST(CompositorMovieFrames, DecodedPlanesKeepTheirMatrixAndRange)
{
    pellix_testing::ScratchFolder folder;
    struct Case {
        const char* name;
        std::vector<std::string> conversion;
    };
    const Case cases[] = {
        {"untagged BT.601", {"-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p"}},
        {"tagged BT.709", {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709"}},
        {"full range", {"-vf", "scale=out_color_matrix=bt601:out_range=pc,format=yuvj420p", "-color_range", "pc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path movie = folder / "red.mp4";
        std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=0xff0000:s=64x48:r=10:d=0.3"};
        command.insert(command.end(), c.conversion.begin(), c.conversion.end());
        command.insert(command.end(), {"-c:v", "libx264", "-qp", "0", movie.string()});
        const auto made = pellix_testing::run_program(command);
        ASSERT_EQ(made.exit_code, 0) << made.errors;

        auto file = platform::ffmpeg::MovieFile::open(movie);
        ASSERT_TRUE(file) << file.error().display();
        auto reader = platform::ffmpeg::VideoReader::open(
            std::move(*file), 0, {.pixel_format = platform::ffmpeg::PixelFormat::Planar420});
        ASSERT_TRUE(reader) << reader.error().display();
        auto decoded = reader->next();
        ASSERT_TRUE(decoded && *decoded);
        const std::optional<PlanarImage> planes = planar_view(**decoded);
        ASSERT_TRUE(planes);

        const ExportJob job = padded_job(64, 48, 0, 0);
        Compositor compositor(job);
        expect_near(rgb_at(compositor.render(still, &*planes, nullptr, std::nullopt, 0), 32, 24), {255, 0, 0}, 6);
    }
}

// FFmpeg writes a 4:2:0 block's chroma for the middle of the block, and the engines' players show
// it so; read at the block's left column instead, a colour edge lands half a pixel off its luma edge.
TEST(CompositorMovieFrames, AColourEdgeStaysWhereFfmpegShowsIt)
{
    pellix_testing::ScratchFolder folder;
    const std::filesystem::path movie = folder / "edge.mp4";
    const std::filesystem::path shown = folder / "edge.rgb";
    // Red, then blue from column 33: the edge splits the block of columns 32 and 33.
    const auto made = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "color=c=0xff0000:s=64x48:r=10:d=0.3,drawbox=x=33:y=0:w=31:h=48:color=0x0000ff:t=fill", "-vf",
        "format=yuv420p", "-c:v", "libx264", "-qp", "0", movie.string()});
    ASSERT_EQ(made.exit_code, 0) << made.errors;
    const auto decoded_by_ffmpeg = pellix_testing::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
        movie.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", shown.string()});
    ASSERT_EQ(decoded_by_ffmpeg.exit_code, 0) << decoded_by_ffmpeg.errors;
    std::ifstream in(shown, std::ios::binary);
    const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(pixels.size(), 64U * 48 * 3);

    auto file = platform::ffmpeg::MovieFile::open(movie);
    ASSERT_TRUE(file) << file.error().display();
    auto reader = platform::ffmpeg::VideoReader::open(
        std::move(*file), 0, {.pixel_format = platform::ffmpeg::PixelFormat::Planar420});
    ASSERT_TRUE(reader) << reader.error().display();
    auto frame = reader->next();
    ASSERT_TRUE(frame && *frame);
    const std::optional<PlanarImage> planes = planar_view(**frame);
    ASSERT_TRUE(planes);
    const ExportJob job = padded_job(64, 48, 0, 0);
    Compositor compositor(job);
    const Canvas& canvas = compositor.render(still, &*planes, nullptr, std::nullopt, 0);
    for (int x = 28; x < 38; ++x) {
        SCOPED_TRACE(x);
        const auto at = static_cast<std::size_t>((24 * 64 + x) * 3);
        expect_near(rgb_at(canvas, x, 24),
            {static_cast<std::uint8_t>(pixels[at]), static_cast<std::uint8_t>(pixels[at + 1]),
                static_cast<std::uint8_t>(pixels[at + 2])},
            12);
    }
}

} // namespace
} // namespace pellix_bridge::compositor
