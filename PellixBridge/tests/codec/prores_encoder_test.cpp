// Our ProRes 4444 encoder as FFmpeg's decoder reads it: pictures of each kind the camera cut-out
// meets written into a movie, decoded by the ffmpeg command line, and compared with what went in;
// and the vectorised transform against a plain double-precision one.

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/prores/encoder.hpp"
#include "codec/prores/transform.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/alpha_movie_writer.hpp"

namespace pellix_bridge::codec::prores {
namespace {

using pellix_testing::ScratchFolder;
namespace ffmpeg = platform::ffmpeg;

struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;

    std::uint8_t* at(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

using Painter = std::function<void(int x, int y, std::uint8_t* pixel)>;

Picture painted(int width, int height, const Painter& paint)
{
    Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            paint(x, y, picture.at(x, y));
    return picture;
}

struct Decoded {
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> planes; // the decoder's own samples: yuva444p12le
};

// The picture through a one-frame movie of our encoder and back out of FFmpeg's decoder.
Decoded round_trip(const Picture& picture)
{
    ScratchFolder folder;
    const std::filesystem::path movie = folder / "frame.mov";
    {
        auto writer = ffmpeg::AlphaMovieWriter::create(
            movie, ffmpeg::AlphaMovieFormat{picture.width, picture.height, 1, 30, 30, 0});
        EXPECT_TRUE(writer.has_value()) << writer.error().display();
        if (!writer)
            return {};
        EXPECT_TRUE(writer->write(picture.rgba.data(), static_cast<std::size_t>(picture.width) * 4, 0).has_value());
        EXPECT_TRUE(writer->finish().has_value());
    }
    Decoded result;
    for (const char* format : {"rgba", "yuva444p12le"}) {
        // -xerror: a slice the decoder finds damaged fails the run rather than being concealed.
        const auto decoded = pellix_testing::run_program({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i",
            movie.string(), "-f", "rawvideo", "-pix_fmt", format, "-"});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        (std::string(format) == "rgba" ? result.rgba : result.planes).assign(decoded.output.begin(), decoded.output.end());
    }
    return result;
}

// Sample `index` of plane `plane` (Y, Cb, Cr, A) of a yuva444p12le picture of `count` pixels.
int sample_of(const std::vector<std::uint8_t>& planes, std::size_t count, int plane, std::size_t index)
{
    const std::size_t at = 2 * (static_cast<std::size_t>(plane) * count + index);
    return planes[at] | planes[at + 1] << 8;
}

// The decoder widens 8-bit alpha to 12 bits by repeating its top bits.
int widened(std::uint8_t alpha)
{
    return alpha << 4 | alpha >> 4;
}

struct Case {
    const char* name;
    int width;
    int height;
    Painter paint;
    int colour_slack; // largest difference of a colour channel after the round trip
};

std::uint8_t byte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"flat", 64, 48, [](int, int, std::uint8_t* p) { p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255; }, 2},
        {"gradient", 96, 64,
            [](int x, int y, std::uint8_t* p) {
                p[0] = byte(x * 2), p[1] = byte(y * 3), p[2] = byte(255 - x - y), p[3] = byte(x * 255 / 95);
            },
            3},
        // Sharp alpha edges: a disc, opaque inside, a ring of half, clear outside; flat colour.
        {"alpha_edges", 48, 48,
            [](int x, int y, std::uint8_t* p) {
                const double distance = std::hypot(x - 23.5, y - 20.5);
                p[0] = 40, p[1] = 180, p[2] = 220;
                p[3] = distance < 12 ? 255 : distance < 14 ? 128 : 0;
            },
            3},
        // Sizes that leave partial macroblocks on the right and at the bottom, and slices of
        // fewer than eight macroblocks (37 px: two macroblocks and a part, so slices of 2 and 1).
        {"odd_37x21", 37, 21,
            [](int x, int y, std::uint8_t* p) {
                p[0] = byte(60 + x * 4), p[1] = byte(200 - y * 5), p[2] = byte(100 + x + y), p[3] = byte(x * 7);
            },
            3},
        {"odd_1x1", 1, 1, [](int, int, std::uint8_t* p) { p[0] = 10, p[1] = 250, p[2] = 130, p[3] = 77; }, 2},
        {"odd_250x17", 250, 17,
            [](int x, int y, std::uint8_t* p) {
                p[0] = byte(x), p[1] = byte(128 + y * 4), p[2] = byte(255 - x), p[3] = x < 125 ? 0 : 255;
            },
            3},
        // Full-resolution chroma: each 8 × 8 quarter of a macroblock its own hue, and one-pixel
        // stripes of red and blue that would blur to purple if chroma were halved.
        {"chroma_444", 32, 32,
            [](int x, int y, std::uint8_t* p) {
                static constexpr std::uint8_t quarter[4][3]{{220, 40, 40}, {40, 200, 60}, {50, 60, 210}, {230, 210, 40}};
                if (y >= 16 && x >= 16) {
                    const bool red = x % 2 == 0;
                    p[0] = red ? 200 : 30, p[1] = 40, p[2] = red ? 30 : 200;
                } else {
                    const auto* colour = quarter[(x / 8) % 2 + 2 * ((y / 8) % 2)];
                    p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
                }
                p[3] = 255;
            },
            4},
    };
    return all;
}

TEST(ProResEncoder, PicturesDecodeByFFmpegAsWritten)
{
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        const Picture picture = painted(test.width, test.height, test.paint);
        const Decoded decoded = round_trip(picture);
        const std::size_t count = picture.rgba.size() / 4;
        ASSERT_EQ(decoded.rgba.size(), picture.rgba.size());
        ASSERT_EQ(decoded.planes.size(), count * 8);
        int worst_colour = 0;
        int alpha_faults = 0;
        int rgba_alpha_faults = 0;
        for (std::size_t index = 0; index < decoded.rgba.size(); ++index) {
            const std::uint8_t expected = picture.rgba[index];
            const int difference = std::abs(decoded.rgba[index] - expected);
            if (index % 4 != 3) {
                worst_colour = std::max(worst_colour, difference);
                continue;
            }
            // Alpha is coded without loss; FFmpeg's conversion of its 12 bits back to 8 may
            // round up by one, except at none and full.
            alpha_faults += sample_of(decoded.planes, count, 3, index / 4) != widened(expected);
            rgba_alpha_faults += difference > ((expected == 0 || expected == 255) ? 0 : 1);
        }
        EXPECT_LE(worst_colour, test.colour_slack);
        EXPECT_EQ(alpha_faults, 0);
        EXPECT_EQ(rgba_alpha_faults, 0);
    }
}

// The decoder's own 12-bit samples of a flat picture: the transform's scale and level are exact,
// not just close after a conversion back to RGB.
TEST(ProResEncoder, FlatColourDecodesToItsLimitedRangeSamples)
{
    const Picture picture = painted(40, 24, [](int, int, std::uint8_t* p) { p[0] = 255, p[1] = 255, p[2] = 255, p[3] = 0; });
    const std::vector<std::uint8_t> decoded = round_trip(picture).planes;
    const std::size_t plane = 40 * 24;
    ASSERT_EQ(decoded.size(), plane * 4 * 2);
    const auto sample = [&](int component, std::size_t index) { return sample_of(decoded, plane, component, index); };
    for (std::size_t index = 0; index < plane; ++index) {
        ASSERT_NEAR(sample(0, index), 940 * 4, 2) << index; // white: the top of limited-range luma
        ASSERT_NEAR(sample(1, index), 512 * 4, 2) << index;
        ASSERT_NEAR(sample(2, index), 512 * 4, 2) << index;
        ASSERT_EQ(sample(3, index), 0) << index;
    }
}

// Noise is what a camera's grain looks like to the transform: every coefficient busy. The
// decoded picture stays close on the whole (peak signal to noise) and no pixel goes far.
TEST(ProResEncoder, NoiseKeepsItsDetail)
{
    std::mt19937 random(26);
    std::uniform_int_distribution<int> value(0, 255);
    const Picture picture = painted(80, 48, [&](int, int, std::uint8_t* p) {
        p[0] = byte(value(random)), p[1] = byte(value(random)), p[2] = byte(value(random)), p[3] = byte(value(random));
    });
    const Decoded round = round_trip(picture);
    const std::vector<std::uint8_t>& decoded = round.rgba;
    ASSERT_EQ(decoded.size(), picture.rgba.size());
    ASSERT_EQ(round.planes.size(), decoded.size() * 2);
    double squared = 0;
    int worst = 0;
    for (std::size_t index = 0; index < decoded.size(); ++index) {
        const int difference = decoded[index] - picture.rgba[index];
        if (index % 4 == 3) {
            ASSERT_EQ(sample_of(round.planes, decoded.size() / 4, 3, index / 4), widened(picture.rgba[index])) << index;
            continue;
        }
        squared += difference * difference;
        worst = std::max(worst, std::abs(difference));
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (decoded.size() * 3 / 4)));
    EXPECT_GE(psnr, 40.0);
    EXPECT_LE(worst, 16);
}

TEST(ProResEncoder, FramesOfOneEncoderAreAlikeForAlikePictures)
{
    auto encoder = Encoder::create(70, 30);
    ASSERT_TRUE(encoder.has_value());
    const Picture first = painted(70, 30, cases()[1].paint);
    std::vector<std::uint8_t> once, again;
    ASSERT_TRUE(encoder->encode(first.rgba.data(), 70 * 4, once).has_value());
    const Picture other = painted(70, 30, cases()[0].paint);
    std::vector<std::uint8_t> between;
    ASSERT_TRUE(encoder->encode(other.rgba.data(), 70 * 4, between).has_value());
    ASSERT_TRUE(encoder->encode(first.rgba.data(), 70 * 4, again).has_value());
    EXPECT_EQ(once, again); // nothing of one frame leaks into the next
    ASSERT_GE(once.size(), 8u);
    EXPECT_EQ(std::string(once.begin() + 4, once.begin() + 8), "icpf");
    const std::size_t declared = static_cast<std::size_t>(once[0]) << 24 | once[1] << 16 | once[2] << 8 | once[3];
    EXPECT_EQ(declared, once.size());
}

TEST(ProResEncoder, RefusesSizesAndQuantisersItCannotCarry)
{
    for (const auto& [width, height, quantiser] : std::vector<std::array<int, 3>>{
             {0, 10, 4}, {10, 0, 4}, {16385, 10, 4}, {10, 16385, 4}, {10, 10, 0}, {10, 10, 129}})
        EXPECT_FALSE(Encoder::create(width, height, quantiser).has_value()) << width << "x" << height << " q" << quantiser;
    EXPECT_TRUE(Encoder::create(16384, 1, 128).has_value());
}

TEST(ProResTransform, MatchesPlainArithmetic)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 255);
    Steps steps{};
    for (int index = 0; index < 64; ++index) {
        steps.luma[index] = 4.0f / static_cast<float>((4 + index % 5) * 2);
        steps.chroma[index] = 4.0f / static_cast<float>((4 + index % 3) * 3);
    }
    constexpr std::size_t stride = 20 * 4; // rows wider than the macroblock
    std::vector<std::uint8_t> rgba(stride * 16);
    for (int trial = 0; trial < 50; ++trial) {
        for (auto& byte_value : rgba)
            byte_value = static_cast<std::uint8_t>(trial < 3 ? trial * 127 : value(random));
        MacroblockLevels fast{}, plain{};
        transform_macroblock(rgba.data(), stride, steps, fast);
        transform_macroblock_reference(rgba.data(), stride, steps, plain);
        for (int block = 0; block < 12; ++block)
            for (int index = 0; index < 64; ++index)
                // Rounding of a level that lands on a half may go either way in single precision.
                ASSERT_LE(std::abs(fast.blocks[block][index] - plain.blocks[block][index]), 1)
                    << "trial " << trial << " block " << block << " coefficient " << index;
    }
}

} // namespace
} // namespace pellix_bridge::codec::prores
