/*
 * Makes short single-colour clips with the ffmpeg tool, passes them to write_thumbnail and decodes
 * the resulting JPEG with TurboJPEG to check its size and a few pixels. The colours are placed so
 * that the pixel read tells which frame was picked or which way the picture was turned. Failures
 * are compared by their full display text.
 */
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "pellix_encoder/media/thumbnail.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_encoder::media {
namespace {

// A picture as packed RGB, three bytes a pixel, rows without padding. The default value, zero size
// and no pixels, stands for a failed read, so check the size before calling at().
struct DecodedJpeg {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // RGB

    std::array<int, 3> at(int x, int y) const
    {
        // In a picture 160 wide, (80, 60) starts at byte (60 * 160 + 80) * 3 = 29,040. Neither
        // coordinate is checked against the size.
        const auto* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        return {pixel[0], pixel[1], pixel[2]};
    }
};

DecodedJpeg read_jpeg(const std::filesystem::path& path)
{
    DecodedJpeg image;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> data(std::istreambuf_iterator<char>(in), {});
    // The deleter frees the decoder on the early returns as well.
    const std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), &tjDestroy);
    int subsampling = 0;
    int colours = 0;
    // An unreadable file gives empty data and stops here. The header has to be read first, as its
    // width and height size the pixel buffer.
    if (data.empty() ||
        tjDecompressHeader3(
            decoder.get(), data.data(), data.size(), &image.width, &image.height, &subsampling, &colours) != 0)
        return {};
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // A pitch of 0 tells TurboJPEG that rows follow each other without gaps, the layout at()
    // counts on.
    if (tjDecompress2(decoder.get(), data.data(), data.size(), image.pixels.data(), image.width, 0, image.height,
            TJPF_RGB, 0) != 0)
        return {};
    return image;
}

// Whether the pixel is clearly the colour (each channel within a JPEG's error).
bool looks_like(std::array<int, 3> pixel, std::array<int, 3> colour)
{
    // A difference of exactly 40 still passes, so (215, 40, 40) counts as red. The test colours
    // differ by 255 in at least one channel, so none can pass for another.
    for (std::size_t channel = 0; channel < 3; ++channel)
        if (std::abs(pixel[channel] - colour[channel]) > 40)
            return false;
    return true;
}

constexpr std::array<int, 3> red{255, 0, 0};
constexpr std::array<int, 3> blue{0, 0, 255};
constexpr std::array<int, 3> yellow{255, 255, 0};

void make_clip(const std::string& source, const std::vector<std::string>& extra, const std::filesystem::path& output)
{
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // The extra arguments stand between the encoder options and the output name, where ffmpeg
    // reads them as options of the output.
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(output.string());
    const auto result = pellix_testing::run_program(command);
    ASSERT_EQ(result.exit_code, 0) << result.errors;
}

TEST(WriteThumbnail, PicksTheFrameAtOneSecondElseTheFirst)
{
    struct Case {
        std::string_view name;
        std::string source;
        std::array<int, 3> expected;
    };
    // Yellow can only come from a frame at 1 s or later. In the short clip frame 0 alone is red,
    // so picking the last frame, or another one near the end, would show blue.
    const Case cases[] = {
        // blue until 1 s, yellow from then on
        {"two seconds", "color=c=blue:s=160x120:r=10:d=2,drawbox=c=yellow:t=fill:enable='gte(t,1)'", yellow},
        // a red first frame, blue after it, over before 1 s
        {"half a second", "color=c=blue:s=160x120:r=10:d=0.5,drawbox=c=red:t=fill:enable='eq(n,0)'", red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder folder;
        make_clip(c.source, {}, folder / "clip.mov");

        const auto written = write_thumbnail(folder / "clip.mov", folder / "thumbnail.jpg");

        ASSERT_TRUE(written) << written.error().display();
        const DecodedJpeg image = read_jpeg(folder / "thumbnail.jpg");
        ASSERT_EQ(image.width, 160);
        ASSERT_EQ(image.height, 120);
        EXPECT_TRUE(looks_like(image.at(80, 60), c.expected));
        // No temporary file may stay beside the thumbnail after success.
        EXPECT_FALSE(std::filesystem::exists(folder / "thumbnail.jpg.tmp"));
    }
}

TEST(WriteThumbnail, ScalesLargeMovieToFit)
{
    pellix_testing::ScratchFolder folder;
    // 1.4 s at 5 frames a second is only seven large frames, yet it reaches past the one-second
    // mark.
    make_clip("color=c=blue:s=3840x2160:r=5:d=1.4", {}, folder / "clip.mov");
    // An older thumbnail is replaced.
    pellix_testing::write_content(folder / "thumbnail.jpg", "old");

    ASSERT_TRUE(write_thumbnail(folder / "clip.mov", folder / "thumbnail.jpg"));

    // Both sides shrink by 6: 3840 / 6 = 640 and 2160 / 6 = 360. Had the old text stayed, decoding
    // would fail and the width would be 0.
    const DecodedJpeg image = read_jpeg(folder / "thumbnail.jpg");
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 360);
}

TEST(WriteThumbnail, TurnsRotatedMovieUpright)
{
    pellix_testing::ScratchFolder folder;
    // Landscape pixels with a red top-left corner, shown turned a quarter counter-clockwise as a
    // phone's portrait recording is: red then sits at the bottom left.
    make_clip("color=c=blue:s=320x180:r=10:d=1.5,drawbox=x=0:y=0:w=80:h=45:c=red:t=fill", {}, folder / "plain.mov");
    // Copying the stream leaves the stored pixels at 320x180; only the rotation tag differs from
    // the plain clip.
    const auto tagged =
        pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (folder / "plain.mov").string(), "-c",
            "copy", "-metadata:s:v:0", "rotate=90", (folder / "portrait.mov").string()});
    ASSERT_EQ(tagged.exit_code, 0) << tagged.errors;

    ASSERT_TRUE(write_thumbnail(folder / "portrait.mov", folder / "thumbnail.jpg"));

    const DecodedJpeg image = read_jpeg(folder / "thumbnail.jpg");
    ASSERT_EQ(image.width, 180);
    ASSERT_EQ(image.height, 320);
    // After the turn the 80x45 corner is 45 wide and 80 high, covering x 0 to 44 and y 240 to 319.
    // The first point lies inside it; (10, 10) would be red if the picture had not been turned.
    EXPECT_TRUE(looks_like(image.at(10, 310), red));
    EXPECT_TRUE(looks_like(image.at(10, 10), blue));
    EXPECT_TRUE(looks_like(image.at(170, 310), blue));
}

TEST(WriteThumbnail, ErrorsNameTheirCause)
{
    pellix_testing::ScratchFolder folder;
    make_clip("color=c=blue:s=160x120:r=10:d=0.5", {}, folder / "clip.mov");
    pellix_testing::write_content(folder / "notes.txt", "not a movie");
    struct Case {
        std::string_view name;
        std::filesystem::path movie;
        std::filesystem::path output;
        std::string expected;
    };
    // Each row spoils one argument and keeps the other usable, so the message can have only one
    // cause. Appending an empty name to the folder leaves a path that ends in a separator and has
    // no file name.
    const Case cases[] = {
        {"empty movie path", "", folder / "thumbnail.jpg", "platform error: thumbnail: invalid video path"},
        {"missing movie", folder / "missing.mov", folder / "thumbnail.jpg",
            "platform error: thumbnail: not a regular file"},
        {"not a movie", folder / "notes.txt", folder / "thumbnail.jpg",
            "platform error: thumbnail: avformat_open_input: Invalid data found when processing input"},
        {"empty output path", folder / "clip.mov", "", "platform error: thumbnail: invalid output path"},
        {"output names a folder", folder / "clip.mov", folder.path() / "",
            "platform error: thumbnail: invalid output path"},
        {"output folder missing", folder / "clip.mov", folder / "missing" / "thumbnail.jpg",
            "platform error: thumbnail: cannot create file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = write_thumbnail(c.movie, c.output);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().display(), c.expected);
    }
}

} // namespace
} // namespace pellix_encoder::media
