/*
 * Draws artificial canvases, writes them as GIFs with GifWriter and reads the files back with
 * read_gif, comparing pixels, delays, sizes and error texts. screen gives frames of few colours
 * that must come back exactly, busy gives frames with more colours than a palette holds, and both
 * are built through drawn. written runs create, add_frame and finish in that order and returns the
 * first error text, or an empty string. Tests that look at the writer between these steps call it
 * directly.
 */
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "export/gif/gif_writer.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "read_gif.hpp"

namespace pellix_bridge::exporting::gif {
namespace {

using compositor::Canvas;
using testing::read_gif;
using testing::ReadGif;

// Packs a pixel as 0xAARRGGBB with alpha 255; opaque(0, 120, 215) is 0xFF0078D7. The parts aren't
// masked, so a value over 255 would spill into the next channel.
constexpr std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Calls colour_at once for each pixel, row by row from the top and left to right. busy depends on
// that order, because its function changes a seed on every call.
Canvas drawn(int width, int height, const std::function<std::uint32_t(int, int)>& colour_at)
{
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas.row(y)[x] = colour_at(x, y);
    return canvas;
}

// A screen: a light page, a dark title bar, a few lines of "text" and a coloured button; frame
// `step` moves a caret and the button's colour.
Canvas screen(int width, int height, int step)
{
    // The first matching test wins, so the button covers both caret and text. Over all steps only
    // six colours occur, which fits a GIF palette. For 320 x 180 the bar is rows 0 to 21 and the
    // button starts at (160, 90).
    return drawn(width, height, [&](int x, int y) {
        if (y < height / 8)
            return opaque(40, 44, 52);
        // Steps of equal parity share the button's colour, so steps 0 and 2 differ only in the
        // caret, at columns 20 and 26.
        if (x >= width / 2 && x < width / 2 + 40 && y >= height / 2 && y < height / 2 + 16)
            return step % 2 == 0 ? opaque(0, 120, 215) : opaque(230, 90, 20);
        if (x == 20 + 3 * step && y > height / 4 && y < height / 4 + 12)
            return opaque(0, 0, 0);
        if (y % 16 < 9 && y > height / 3 && x > 10 && x < width - 30 && (x / 7) % 5 != 4)
            return opaque(90, 90, 100);
        return opaque(250, 250, 248);
    });
}

// A photograph-like frame: colours everywhere, a little different on every frame.
Canvas busy(int width, int height, int step)
{
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(step);
    return drawn(width, height, [&](int x, int y) {
        seed = seed * 1664525u + 1013904223u;
        // High bits are taken because the low ones of such a generator repeat quickly. The XOR
        // below touches only the low five bits of red, so red moves by at most 31 and stays within
        // opaque's range.
        const std::uint32_t noise = (seed >> 24) & 31;
        return opaque(static_cast<std::uint32_t>(x * 255 / width) ^ noise, static_cast<std::uint32_t>(y * 255 / height),
            (static_cast<std::uint32_t>(x + y + step) * 3) & 255);
    });
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Both canvases must have the same size, since only expected's is used for the loops. Alpha is
// left out of the comparison; mean is taken over all channel values, three for each pixel.
Difference difference(const Canvas& expected, const Canvas& actual)
{
    Difference found;
    double total = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const std::uint32_t a = expected.pixel(x, y);
            const std::uint32_t b = actual.pixel(x, y);
            for (const int shift : {16, 8, 0}) {
                const int d = std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
                found.largest = std::max(found.largest, d);
                total += d;
            }
        }
    }
    found.mean = total / (3.0 * expected.width() * expected.height());
    return found;
}

// The canvas size comes from the first frame, and at(0) throws on an empty list. A failed frame
// ends the run without finish.
std::string written(const std::filesystem::path& file, const std::vector<Canvas>& frames, int fps)
{
    auto writer = GifWriter::create(file, frames.at(0).width(), frames.at(0).height(), fps);
    if (!writer)
        return writer.error().message();
    for (const Canvas& frame : frames) {
        if (auto added = writer->add_frame(frame); !added)
            return added.error().message();
    }
    auto finished = writer->finish();
    return finished ? "" : finished.error().message();
}

// An unreadable file fails the test but gives back an empty ReadGif, so callers check the frame
// count or use at() before they index.
ReadGif read_back(const std::filesystem::path& file)
{
    std::string error;
    std::optional<ReadGif> read = read_gif(file, error);
    EXPECT_TRUE(read) << error;
    return read.value_or(ReadGif{});
}

TEST(GifWriter, WritesEveryFrameLoopingWithDelaysThatAddUp)
{
    pellix_testing::ScratchFolder folder;
    std::vector<Canvas> frames;
    // 31 isn't a multiple of 3, so the run ends inside the 7, 6, 7 pattern: 10 times 20 plus 7 is
    // 207, which is also 3100 / 15 rounded.
    for (int i = 0; i < 31; ++i)
        frames.push_back(screen(320, 180, i));
    ASSERT_EQ(written(folder / "a.gif", frames, 15), "");

    const ReadGif gif = read_back(folder / "a.gif");
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 180);
    EXPECT_EQ(gif.loop_count, 0);
    ASSERT_EQ(gif.frames.size(), 31u);
    EXPECT_EQ(std::vector<int>(gif.delays.begin(), gif.delays.begin() + 6), (std::vector<int>{7, 6, 7, 7, 6, 7}));
    int total = 0;
    for (const int delay : gif.delays)
        total += delay;
    // 31 frames at 15 fps last 2.0667 s.
    EXPECT_EQ(total, 207);
}

TEST(GifWriter, ShowsEachFrameAsDrawnThoughOnlyChangesAreStored)
{
    // Few colours, so every pixel comes back exactly: frames that change a little, not at all,
    // and all the way back, each seen as drawn once laid over the frames before it.
    const Canvas first = screen(160, 90, 0);
    const Canvas caret_moved = screen(160, 90, 2);
    const Canvas corner =
        drawn(160, 90, [&](int x, int y) { return x == 159 && y == 89 ? opaque(1, 2, 3) : first.pixel(x, y); });
    // In turn: only the caret moves, nothing changes, the button and caret change, the first
    // picture returns, and one pixel in the last row and column comes and goes.
    const std::vector<Canvas> frames = {first, caret_moved, caret_moved, screen(160, 90, 1), first, corner, first};
    pellix_testing::ScratchFolder folder;
    ASSERT_EQ(written(folder / "a.gif", frames, 15), "");

    const ReadGif gif = read_back(folder / "a.gif");
    ASSERT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(difference(frames[i], gif.frames[i]).largest, 0);
    }
}

TEST(GifWriter, StoresLittleMoreThanWhatChanged)
{
    // A busy picture under a small blinking square: every frame after the first costs a few dozen
    // bytes, where storing it whole would cost as much as the first.
    const Canvas picture = busy(320, 180, 0);
    std::vector<Canvas> frames;
    for (int i = 0; i < 20; ++i)
        frames.push_back(drawn(320, 180, [&](int x, int y) {
            // Only odd frames have the square, so each frame after the first changes 16 pixels,
            // either to red or back.
            const bool square = i % 2 == 1 && x >= 100 && x < 104 && y >= 50 && y < 54;
            return square ? opaque(255, 0, 0) : picture.pixel(x, y);
        }));
    pellix_testing::ScratchFolder folder;
    ASSERT_EQ(written(folder / "one.gif", {frames[0]}, 15), "");
    ASSERT_EQ(written(folder / "all.gif", frames, 15), "");
    const auto first = std::filesystem::file_size(folder / "one.gif");
    EXPECT_GT(first, 20000u);
    EXPECT_LT(std::filesystem::file_size(folder / "all.gif") - first, 19u * 100);
    // What is shown at the end is the first frame as stored, with the square exactly red.
    const Canvas stored = read_back(folder / "one.gif").frames.at(0);
    const Canvas expected = drawn(320, 180, [&](int x, int y) {
        return x >= 100 && x < 104 && y >= 50 && y < 54 ? opaque(255, 0, 0) : stored.pixel(x, y);
    });
    EXPECT_EQ(difference(expected, read_back(folder / "all.gif").frames.at(19)).largest, 0);
}

TEST(GifWriter, KeepsColoursCloseOnFlatGradientAndBusyFrames)
{
    struct Case {
        const char* name;
        Canvas frame;
        int largest;
        double mean;
    };
    const Case cases[] = {
        {"flat", drawn(200, 100, [](int, int) { return opaque(201, 13, 77); }), 0, 0},
        // 256 greys: eight to a 5-bit step, each step's mean within 4 of its greys.
        {"grey ramp", drawn(256, 20, [](int x, int) { return opaque(x, x, x); }), 4, 2.5},
        // 64 × 64 shades of red and green: more colours than a palette holds.
        {"two-way gradient", drawn(256, 256, [](int x, int y) { return opaque(x, y, 128); }), 12, 4},
        // Noise on gradients: more colours than anything else, kept within a fifth of the range.
        {"busy", busy(320, 180, 0), 48, 10},
    };
    pellix_testing::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes over the same file, so create must replace what is there.
        ASSERT_EQ(written(folder / "a.gif", {c.frame}, 15), "");
        const ReadGif gif = read_back(folder / "a.gif");
        ASSERT_EQ(gif.frames.size(), 1u);
        const Difference found = difference(c.frame, gif.frames[0]);
        EXPECT_LE(found.largest, c.largest);
        EXPECT_LE(found.mean, c.mean);
    }
}

TEST(GifWriter, WritesTheSameBytesEveryTime)
{
    std::vector<Canvas> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back(i % 2 == 0 ? busy(200, 120, i) : screen(200, 120, i));
    pellix_testing::ScratchFolder folder;
    ASSERT_EQ(written(folder / "a.gif", frames, 15), "");
    ASSERT_EQ(written(folder / "b.gif", frames, 15), "");
    const std::string first = pellix_testing::file_content(folder / "a.gif");
    EXPECT_GT(first.size(), 1000u);
    // A plain comparison under EXPECT_TRUE keeps a failure from printing both binary files; the
    // size check above rules out two equal but nearly empty ones.
    EXPECT_TRUE(first == pellix_testing::file_content(folder / "b.gif"));
}

TEST(GifWriter, RefusesFilesThatCannotBeMade)
{
    pellix_testing::ScratchFolder folder;
    std::filesystem::create_directory(folder / "taken");
    struct Case {
        const char* name;
        std::filesystem::path file;
        int width;
        int height;
    };
    // GIF stores width and height in 16 bits, so 65536 is one too many. 65535 x 65535 fits those
    // fields but is about 4.29 billion pixels, beyond a signed 32-bit count. create gets bare
    // numbers, so no canvas of that size is allocated.
    const Case cases[] = {
        {"missing folder", folder / "nowhere" / "a.gif", 16, 16},
        {"a folder in the way", folder / "taken", 16, 16},
        {"too wide for a GIF", folder / "wide.gif", 65536, 16},
        {"more pixels than giflib counts", folder / "large.gif", 65535, 65535},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The superuser writes into any folder.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(folder / "read-only");
        std::filesystem::permissions(
            folder / "read-only", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        all.push_back({"a folder without write permission", folder / "read-only" / "a.gif", 16, 16});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        auto writer = GifWriter::create(c.file, c.width, c.height, 15);
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().message(), "Could not create the GIF file.");
    }
}

TEST(GifWriter, FailsAFrameOfAnotherSizeAndEverythingAfterIt)
{
    pellix_testing::ScratchFolder folder;
    auto writer = GifWriter::create(folder / "a.gif", 64, 32, 15);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->add_frame(screen(64, 32, 0)));
    // One row short of the 32 given to create. The error sticks: the correct frame after it and
    // finish fail too, so a caller can't go on to a complete GIF.
    auto wrong = writer->add_frame(screen(64, 31, 1));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message(), "Could not finish the GIF.");
    EXPECT_FALSE(writer->add_frame(screen(64, 32, 1)));
    auto finished = writer->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message(), "Could not finish the GIF.");
}

TEST(GifWriter, ReportsAFullDisk)
{
    // /dev/full takes the file's creation and fails every write.
    const std::vector<Canvas> frames = {busy(64, 64, 0), busy(64, 64, 1)};
    EXPECT_EQ(written("/dev/full", frames, 15), "Could not finish the GIF.");
}

TEST(GifWriter, ReportsTheFileSizeLimitPartWay)
{
    pellix_testing::ScratchFolder folder;
    // Past the limit a write fails with EFBIG instead of ending the process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit drops, to 512 * 1024 = 524,288 bytes; with the hard limit unchanged the
    // process may raise it again afterwards.
    limited.rlim_cur = 512 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    std::string failure;
    std::int64_t added = 0;
    {
        auto writer = GifWriter::create(folder / "a.gif", 640, 360, 15);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 40 && failure.empty(); ++i) {
            auto frame = writer->add_frame(busy(640, 360, i));
            if (!frame)
                failure = frame.error().message();
            else
                ++added;
        }
        if (failure.empty()) {
            auto finished = writer->finish();
            failure = finished ? "finished" : finished.error().message();
        }
    }
    // Both settings hold for the whole process, so they are put back before the checks, and after
    // the block has destroyed the writer.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(failure, "Could not finish the GIF.");
    // The limit is met part-way, by a frame and not by the end of the file.
    EXPECT_GT(added, 0);
    EXPECT_LT(added, 40);
}

TEST(GifWriter, DroppedUnfinishedClosesItsFile)
{
    pellix_testing::ScratchFolder folder;
    // Listing the folder opens a descriptor of its own, but it does so in every count alike, so
    // the differences hold.
    const auto open_files = [] {
        return std::distance(
            std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto before = open_files();
    {
        auto writer = GifWriter::create(folder / "a.gif", 32, 32, 15);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->add_frame(screen(32, 32, 0)));
        EXPECT_EQ(open_files(), before + 1);
    }
    // Destroying the writer closes the file but doesn't delete it; removing an unfinished GIF is
    // left to the caller.
    EXPECT_EQ(open_files(), before);
    EXPECT_TRUE(std::filesystem::exists(folder / "a.gif"));
}

TEST(GifWriter, RefusesToFinishWithoutFrames)
{
    // A GIF without an image is one that giflib itself will not read.
    pellix_testing::ScratchFolder folder;
    auto writer = GifWriter::create(folder / "a.gif", 32, 32, 15);
    ASSERT_TRUE(writer);
    // create succeeds and no frame is added, so the refusal has to come from finish itself.
    auto finished = writer->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message(), "Could not finish the GIF.");
}

} // namespace
} // namespace pellix_bridge::exporting::gif
