#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "export/gif/frame_delays.hpp"

namespace pellix_bridge::exporting::gif {
namespace {

std::vector<int> first_delays(int fps, int count)
{
    std::vector<int> delays;
    for (int i = 0; i < count; ++i)
        delays.push_back(frame_delay_centiseconds(i, fps));
    return delays;
}

TEST(FrameDelays, FollowTheRoundedFrameStarts)
{
    struct Case {
        int fps;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // 6.67 cs a frame: the first is still 7 cs, and every three frames make 20.
        {15, {7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7, 7, 6, 7}},
        {30, {3, 4, 3, 3, 4, 3}},
        {24, {4, 4, 5, 4, 4, 4}},
        {10, {10, 10, 10}},
        {1, {100, 100}},
        // Faster than 100 fps some frames take no time at all; halves round up.
        {120, {1, 1, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(first_delays(c.fps, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(FrameDelays, AddUpToTheExactLengthOfEveryRun)
{
    // Up to two hours at each frame rate: the delays never drift from the frames' own times.
    for (int fps = 1; fps <= 120; ++fps) {
        SCOPED_TRACE(fps);
        const std::int64_t frames = 7200LL * fps;
        std::int64_t total = 0;
        int shortest = 1 << 30;
        int longest = 0;
        for (std::int64_t i = 0; i < frames; ++i) {
            const int delay = frame_delay_centiseconds(i, fps);
            total += delay;
            shortest = std::min(shortest, delay);
            longest = std::max(longest, delay);
            // Each frame ends within half a hundredth of its true time.
            if (std::abs(2 * (100 * (i + 1) - total * fps)) > fps)
                FAIL() << "frame " << i << " ends at " << total << " cs";
        }
        EXPECT_EQ(total, 720000);
        // Never more than one hundredth away from the even share.
        EXPECT_LE(longest - shortest, 1);
    }
}

} // namespace
} // namespace pellix_bridge::exporting::gif
