#include <cstdint>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include "pellix_encoder/writer/settings.hpp"

namespace pellix_encoder::writer {
namespace {

TEST(VideoBitRate, FollowsPixelRateWithinLimits)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::string_view name;
        std::uint64_t width;
        std::uint64_t height;
        std::uint32_t fps;
        std::uint64_t expected;
    };
    const Case cases[] = {
        // within the limits: width × height × fps × 0.08, truncated
        {"1080p60", 1920, 1080, 60, 9'953'280},
        {"2160p60", 3840, 2160, 60, 39'813'120},
        {"1080p30", 1920, 1080, 30, 4'976'640},
        // raised to the floor
        {"480p30", 640, 480, 30, 4'000'000},
        {"zero frame rate", 1920, 1080, 0, 4'000'000},
        // cut to the ceiling
        {"5K at 120", 5120, 2880, 120, 60'000'000},
        // the product saturates instead of wrapping to a small number
        {"pixel count overflows", largest, 2, 30, 60'000'000},
        {"largest everything", largest, largest, std::numeric_limits<std::uint32_t>::max(), 60'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(video_bit_rate(c.width, c.height, c.fps), c.expected);
    }
}

TEST(VideoPreset, FasterAsThePixelRateGrows)
{
    struct Case {
        std::uint64_t width;
        std::uint64_t height;
        std::uint32_t fps;
        std::string_view expected;
    };
    const Case cases[] = {
        {1280, 720, 30, "veryfast"},
        {1920, 1080, 30, "veryfast"},
        {1920, 1080, 31, "superfast"},
        {1920, 1080, 60, "superfast"},
        {2560, 1440, 60, "ultrafast"},
        // the product is taken in floating point: no overflow makes a huge size look small
        {std::numeric_limits<std::uint64_t>::max(), 2, 30, "ultrafast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.fps);
        EXPECT_EQ(video_preset(c.width, c.height, c.fps), c.expected);
    }
}

TEST(AudioSettings, TrackConstants)
{
    EXPECT_EQ(system_audio_settings, (AudioSettings{48'000, 2, 192'000}));
    EXPECT_EQ(microphone_settings, (AudioSettings{48'000, 1, 128'000}));
}

} // namespace
} // namespace pellix_encoder::writer
