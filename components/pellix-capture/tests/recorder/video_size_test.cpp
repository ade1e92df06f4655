/*
 * Checks how a capture size and rate become encoder settings: device_video rounds odd sides up to
 * even ones and holds the rate between 1 and 60, while camera_video treats sides the same way at a
 * fixed 30.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "recorder/video_size.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_encoder::writer::VideoSettings;
using pellix_macos_bridge::ffi::PixelSize;

TEST(VideoSize, DeviceSidesEvenAndFrameRateCapped)
{
    struct Case {
        const char* name;
        PixelSize size;
        std::uint32_t capture_fps;
        VideoSettings expected;
    };
    // The maximum is odd, so rounding it up would wrap to 0; the last case expects huge - 1 for it
    // instead.
    constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases{
        {"an iPhone's odd width", {1179, 2556}, 120, {1180, 2556, 60}},
        {"even sides unchanged", {1920, 1080}, 60, {1920, 1080, 60}},
        {"slow capture kept", {1920, 1080}, 24, {1920, 1080, 24}},
        {"no size and no rate", {0, 0}, 0, {2, 2, 1}},
        {"one pixel", {1, 3}, 1, {2, 4, 1}},
        {"a side past the largest even value", {huge, huge - 1}, 30, {huge - 1, huge - 1, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device_video(c.size, c.capture_fps), c.expected);
    }
}

TEST(VideoSize, CameraAtThirtyFramesWhateverItsSize)
{
    EXPECT_EQ(camera_video({1280, 720}), (VideoSettings{1280, 720, 30}));
    // 641 rounds up to 642, and an empty side becomes 2, not 0.
    EXPECT_EQ(camera_video({641, 0}), (VideoSettings{642, 2, 30}));
}

} // namespace
} // namespace pellix_capture::recorder
