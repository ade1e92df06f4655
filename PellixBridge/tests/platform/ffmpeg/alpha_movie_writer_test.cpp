// The alpha movie writer as other programs read its movies: ffprobe's account of the track, and
// each picture decoded by the ffmpeg command line against the colours and alpha written.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "codec/prores/encoder.hpp"
#include "platform/ffmpeg/alpha_movie_writer.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_testing::ScratchFolder;

constexpr int width = 128;
constexpr int height = 64;
// At 32 pixels a block, 128 by 64 holds four columns and two rows: eight blocks, one for each
// entry of `patches`. Changing one size alone would break that match.
constexpr int block = 32;

using Rgba = std::array<std::uint8_t, 4>;

// Eight flat blocks, four a row: primaries, the greys' ends, a skin tone, and alpha from none to
// full; picture `shift` rotates them, so that each picture differs from the one before.
const std::array<Rgba, 8> patches{{
    {255, 0, 0, 255},
    {0, 255, 0, 255},
    {0, 0, 255, 128},
    {0, 0, 0, 0},
    {255, 255, 255, 255},
    {128, 128, 128, 1},
    {224, 172, 140, 254},
    {40, 90, 30, 64},
}};

// Integer division turns the pixel into a block number, counted along the rows, and the shift
// moves on through the patches, wrapping at 8. Pixel (40, 35) lies in column 1 of row 1, block 5;
// with shift 4 that is 9 % 8 = 1, green.
Rgba patch_at(int x, int y, int shift)
{
    const int index = (y / block) * (width / block) + x / block;
    return patches[static_cast<std::size_t>((index + shift) % 8)];
}

// Fills tightly packed RGBA, so a row is width * 4 = 512 bytes, the stride the tests pass along
// with it.
std::vector<std::uint8_t> picture(int shift)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba colour = patch_at(x, y, shift);
            std::copy(colour.begin(), colour.end(), rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4);
        }
    return rgba;
}

// Gets the frames back to back, with no header or padding, so that a frame's place follows from
// its size alone. A failed run is only recorded here; the caller's check of the size keeps it from
// reading past what came back.
std::vector<std::uint8_t> decoded_rgba(const std::filesystem::path& movie)
{
    const auto decoded = pellix_testing::run_program(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
    return {decoded.output.begin(), decoded.output.end()};
}

class AlphaMovieWriterOf : public testing::TestWithParam<AlphaEncoder> {};

// Test names may hold only letters, digits and underscores and must differ, hence a name written
// out for each encoder.
INSTANTIATE_TEST_SUITE_P(Encoders, AlphaMovieWriterOf, testing::Values(AlphaEncoder::own, AlphaEncoder::ffmpeg_prores_aw),
    [](const auto& info) { return info.param == AlphaEncoder::own ? std::string("own") : std::string("prores_aw"); });

TEST_P(AlphaMovieWriterOf, WritesProRes4444WhoseAlphaAndColoursDecodeAsWritten)
{
    const bool own = GetParam() == AlphaEncoder::own;
    ScratchFolder folder;
    const std::filesystem::path path = folder / "alpha.mov";
    // Fewer than the eight patches, so no two pictures have the same shift and a swapped or
    // repeated frame shows.
    constexpr int pictures = 6;
    {
        // Frame threads keep earlier pictures while the next are filled: a picture refilled in
        // place would show up as the wrong blocks in an earlier frame. With our encoder, every
        // other frame is encoded beforehand, as the cut-out's workers do.
        auto writer = AlphaMovieWriter::create(path, AlphaMovieFormat{width, height, 1, 600, 30, 4, GetParam()});
        ASSERT_TRUE(writer.has_value()) << writer.error().display();
        // One picture is refilled for the odd frames of the FFmpeg encoder: the writer may still
        // need the earlier contents when `fill` runs again.
        auto reused = AlphaPicture::create(width, height);
        ASSERT_TRUE(reused.has_value()) << reused.error().display();
        auto encoder = codec::prores::Encoder::create(width, height);
        ASSERT_TRUE(encoder.has_value());
        std::vector<std::uint8_t> encoded;
        for (int index = 0; index < pictures; ++index) {
            const std::vector<std::uint8_t> rgba = picture(index);
            // Even frames go in as RGBA with either encoder, odd ones in the form peculiar to it,
            // so both ways in must keep one order in the same movie.
            if (index % 2 == 0) {
                ASSERT_TRUE(writer->write(rgba.data(), width * 4, index * 20).has_value());
            } else if (own) {
                ASSERT_TRUE(encoder->encode(rgba.data(), width * 4, encoded).has_value());
                ASSERT_TRUE(writer->write_encoded(encoded, index * 20).has_value());
            } else {
                ASSERT_TRUE(reused->fill(rgba.data(), width * 4).has_value());
                ASSERT_TRUE(writer->write(*reused, index * 20).has_value());
            }
        }
        ASSERT_TRUE(writer->finish().has_value());
        const std::vector<std::uint8_t> rgba = picture(0);
        // Tick 200 comes after the last one written, 100, so the time itself gives no ground for
        // refusal; the finished state does.
        const auto late = writer->write(rgba.data(), width * 4, 200);
        ASSERT_FALSE(late.has_value());
        EXPECT_EQ(late.error().message(), "the cut-out movie is already finished");
    }

    const auto probed = pellix_testing::run_program({"ffprobe", "-v", "error", "-show_entries",
        "stream=codec_name,profile,codec_tag_string,pix_fmt,width,height", "-of", "json", path.string()});
    ASSERT_EQ(probed.exit_code, 0) << probed.errors;
    const nlohmann::json probe = nlohmann::json::parse(probed.output);
    ASSERT_EQ(probe["streams"].size(), 1u) << probe;
    const nlohmann::json& stream = probe["streams"][0];
    EXPECT_EQ(stream["codec_name"], "prores");
    EXPECT_EQ(stream["profile"], "4444");
    EXPECT_EQ(stream["codec_tag_string"], "ap4h");
    EXPECT_TRUE(stream["pix_fmt"].get<std::string>().starts_with("yuva")) << stream["pix_fmt"];
    const std::vector<double> times = pellix_testing::packet_times(path, 0);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(pictures));
    // Written at index * 20 ticks of 1/600 s: picture 3 is at 60 / 600 = 0.1 s, which is 3 / 30.
    for (int index = 0; index < pictures; ++index)
        EXPECT_NEAR(times[static_cast<std::size_t>(index)], index / 30.0, 1e-9);

    const std::vector<std::uint8_t> decoded = decoded_rgba(path);
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 4;
    // Guards the pointer arithmetic below: six frames of 32,768 bytes make 196,608.
    ASSERT_EQ(decoded.size(), frame_bytes * pictures);
    for (int index = 0; index < pictures; ++index)
        for (int y = block / 2; y < height; y += block)
            for (int x = block / 2; x < width; x += block) {
                // Samples fall on block centres, x = 16, 48, 80, 112 and y = 16, 48, away from the
                // edges that compression blurs. Colour is checked under low alpha too: grey 128 at
                // alpha 1 must come back as grey, which a premultiplied picture would lose.
                const Rgba expected = patch_at(x, y, index);
                const std::uint8_t* got
                    = decoded.data() + frame_bytes * static_cast<std::size_t>(index) + (static_cast<std::size_t>(y) * width + x) * 4;
                // Colour through limited-range 10-bit YUV and back; alpha to the step of its
                // rounding back from the decoder's 12 bits, none and full exactly.
                for (int channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(got[channel], expected[static_cast<std::size_t>(channel)], 3)
                        << "picture " << index << " block at " << x << "," << y << " channel " << channel;
                const int alpha_slack = expected[3] == 0 || expected[3] == 255 ? 0 : 1;
                EXPECT_NEAR(got[3], expected[3], alpha_slack) << "picture " << index << " block at " << x << "," << y;
            }
}

// The other picture is valid in itself, 64 by 64, so the refusal has to come from `write`.
// FFmpeg's encoder is named because our own refuses an AlphaPicture even of the right size.
TEST(AlphaMovieWriter, RefusesAPictureOfAnotherSize)
{
    ScratchFolder folder;
    auto writer = AlphaMovieWriter::create(
        folder / "alpha.mov", AlphaMovieFormat{width, height, 1, 30, 30, 1, AlphaEncoder::ffmpeg_prores_aw});
    ASSERT_TRUE(writer.has_value()) << writer.error().display();
    auto other = AlphaPicture::create(width / 2, height);
    ASSERT_TRUE(other.has_value());
    const auto wrote = writer->write(*other, 0);
    ASSERT_FALSE(wrote.has_value());
    EXPECT_EQ(wrote.error().message(), "the picture is not the cut-out movie's size");
}

TEST(AlphaMovieWriter, EachEncoderTakesOnlyItsOwnForm)
{
    ScratchFolder folder;
    // No encoder is given: the default has to be our own, or the refusal expected below would not
    // come. The picture's size matches, so its form alone is at issue.
    auto own = AlphaMovieWriter::create(folder / "own.mov", AlphaMovieFormat{width, height, 1, 30, 30, 1});
    ASSERT_TRUE(own.has_value()) << own.error().display();
    auto converted = AlphaPicture::create(width, height);
    ASSERT_TRUE(converted.has_value());
    const auto wrote = own->write(*converted, 0);
    ASSERT_FALSE(wrote.has_value());
    EXPECT_EQ(wrote.error().message(), "the cut-out movie takes RGBA pictures or encoded frames");

    auto theirs = AlphaMovieWriter::create(
        folder / "theirs.mov", AlphaMovieFormat{width, height, 1, 30, 30, 1, AlphaEncoder::ffmpeg_prores_aw});
    ASSERT_TRUE(theirs.has_value()) << theirs.error().display();
    // These zeros are no ProRes frame, but the message expected speaks of the encoder, not of the
    // contents.
    const std::vector<std::uint8_t> frame(64, 0);
    const auto muxed = theirs->write_encoded(frame, 0);
    ASSERT_FALSE(muxed.has_value());
    EXPECT_EQ(muxed.error().message(), "the cut-out movie's encoder is FFmpeg's");
}

} // namespace
} // namespace pellix_bridge::platform::ffmpeg
