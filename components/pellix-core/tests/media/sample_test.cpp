#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"

namespace pellix_core::media {
namespace {

using time::media_time_ns;
using time::time_of_ns;

// A receiver skips a sample that is not valid and ready, or that a producer of an older, smaller
// struct made: every builder must mark all three.
void expect_deliverable(const pellix_sample& sample, std::int32_t media_type, std::int64_t pts_ns)
{
    EXPECT_EQ(sample.struct_size, sizeof(pellix_sample));
    EXPECT_EQ(sample.valid, 1);
    EXPECT_EQ(sample.data_ready, 1);
    EXPECT_EQ(sample.media_type, media_type);
    EXPECT_EQ(media_time_ns(sample.pts), pts_ns);
    EXPECT_EQ(media_time_ns(sample.dts), pts_ns);
}

TEST(SampleBuilders, AudioLastsItsFrames)
{
    const float sound[4] = {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(sound);
    struct Case {
        std::string_view name;
        AudioChunk chunk;
        std::optional<std::int64_t> duration_ns;
    };
    const Case cases[] = {
        {"10 ms at 48 kHz", {48'000, 1, PELLIX_SAMPLE_F32, 480, data}, 10'000'000},
        {"one frame at 44.1 kHz truncates", {44'100, 2, PELLIX_SAMPLE_S16, 1, data}, 22'675},
        {"no frames", {48'000, 2, PELLIX_SAMPLE_F32, 0, data}, 0},
        // a broken chunk gets no duration rather than a division by zero
        {"rate zero", {0, 2, PELLIX_SAMPLE_F32, 480, data}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pellix_sample sample = audio_sample(time_of_ns(-5), c.chunk);
        expect_deliverable(sample, PELLIX_MEDIA_AUDIO, -5);
        EXPECT_EQ(media_time_ns(sample.duration), c.duration_ns);
        EXPECT_EQ(sample.sample_rate, c.chunk.sample_rate);
        EXPECT_EQ(sample.channels, c.chunk.channels);
        EXPECT_EQ(sample.sample_format, c.chunk.sample_format);
        EXPECT_EQ(sample.frame_count, c.chunk.frame_count);
        EXPECT_EQ(sample.audio_data, data);
    }
}

TEST(SampleBuilders, VideoPointsToEveryPlane)
{
    const std::uint8_t pixels[6] = {};
    const VideoPicture picture{4, 2, PELLIX_PIX_YUV420P, {pixels, pixels + 2, pixels + 4}, {4, 2, 2}};
    const pellix_sample timed = video_sample(time_of_ns(1'000), picture, time_of_ns(33'333'333));
    expect_deliverable(timed, PELLIX_MEDIA_VIDEO, 1'000);
    EXPECT_EQ(media_time_ns(timed.duration), 33'333'333);
    EXPECT_EQ(timed.width, 4);
    EXPECT_EQ(timed.height, 2);
    EXPECT_EQ(timed.pixel_format, PELLIX_PIX_YUV420P);
    for (int plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(timed.planes[plane], picture.planes[plane]);
        EXPECT_EQ(timed.strides[plane], picture.strides[plane]);
    }
    EXPECT_EQ(media_time_ns(video_sample(time_of_ns(0), picture).duration), std::nullopt);
}

} // namespace
} // namespace pellix_core::media
