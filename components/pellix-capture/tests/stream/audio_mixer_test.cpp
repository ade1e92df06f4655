/*
 * Checks how the mixer lines up its inputs by time, sums them and decides when a frame may leave.
 * The fixture feeds timed blocks to a two-input mixer and drains it after each step, so a test
 * compares both the values and where one handed-on piece ends and the next begins. The tests
 * supply the times themselves. The last test drives a mixer with a single stereo input directly.
 */
#include "stream/audio_mixer.hpp"

#include <cstdint>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace pellix_capture::stream {
namespace {

// One channel at 1 kHz keeps frames and milliseconds the same numbers.
constexpr int rate = 1000;
constexpr std::int64_t ms = 1'000'000;
// At this rate the wait is 5 frames, the number the quiet-input test counts with.
constexpr std::int64_t wait_ns = 5 * ms;

struct Mixed {
    std::int64_t pts_ns;
    std::vector<float> samples;

    friend bool operator==(const Mixed&, const Mixed&) = default;
    // GoogleTest finds this by argument-dependent lookup for its failure messages. The division
    // drops fractions: 5,041,667 ns prints as 5 ms.
    friend void PrintTo(const Mixed& mixed, std::ostream* out)
    {
        *out << mixed.pts_ns / ms << " ms:";
        for (const float value : mixed.samples)
            *out << ' ' << value;
    }
};

// A mixer of two inputs and what it handed on so far.
class TwoInputMix : public ::testing::Test {
protected:
    void add(std::size_t input, std::int64_t at_ms, std::vector<float> samples)
    {
        m_mixer.add(input, at_ms * ms, samples);
        drain();
    }
    void retire(std::size_t input)
    {
        m_mixer.retire(input);
        drain();
    }
    const std::vector<Mixed>& mixed() const { return m_mixed; }

private:
    void drain()
    {
        m_mixer.drain([this](std::int64_t pts, std::span<const float> samples) {
            m_mixed.push_back(Mixed{pts, std::vector<float>(samples.begin(), samples.end())});
        });
    }

    AudioMixer m_mixer{2, 1, rate, wait_ns};
    std::vector<Mixed> m_mixed;
};

TEST_F(TwoInputMix, SumsFramesOfTheSameTimeOnceBothReachedThem)
{
    add(0, 100, {1, 2, 3, 4});
    EXPECT_TRUE(mixed().empty()) << "the other input could still add to these frames";
    add(1, 101, {10, 20, 30});
    add(1, 104, {40});
    // Frame 104 is held until this call, although input 1 already brought 40 for it; the sum is 40
    // + 4.
    add(0, 104, {4});
    EXPECT_EQ(mixed(), (std::vector<Mixed>{{100 * ms, {1, 12, 23, 34}}, {104 * ms, {44}}}));
}

TEST_F(TwoInputMix, AQuietInputHoldsTheMixBackOnlyForTheWait)
{
    add(0, 100, {1, 1, 1, 1, 1, 1, 1, 1});
    // 8 frames reached, 5 may still be waited for: the first 3 go out alone.
    ASSERT_EQ(mixed(), (std::vector<Mixed>{{100 * ms, {1, 1, 1}}}));
    // What the late input sends for frames already handed on is dropped; the rest is mixed.
    add(1, 101, {5, 5, 5, 5});
    ASSERT_EQ(mixed().back(), (Mixed{103 * ms, {6, 6}}));
    // Input 0 now reaches 111, and 111 less the wait of 5 is 106, so only frame 105 leaves alone.
    add(0, 108, {1, 1, 1});
    EXPECT_EQ(mixed(), (std::vector<Mixed>{{100 * ms, {1, 1, 1}}, {103 * ms, {6, 6}}, {105 * ms, {1}}}));
}

TEST_F(TwoInputMix, ARetiredInputNoLongerHoldsTheMixBack)
{
    add(0, 100, {1});
    add(1, 100, {1, 1});
    add(0, 101, {2, 2});
    // Input 1 ended at 102, so frame 102 was still held; retiring the input releases it, and frame
    // 103 later leaves at once.
    retire(1);
    add(0, 103, {3});
    EXPECT_EQ(mixed(), (std::vector<Mixed>{{100 * ms, {2}}, {101 * ms, {3}}, {102 * ms, {2}}, {103 * ms, {3}}}));
}

TEST(AudioMixer, InterleavedChannelsOfOneInputPassThroughAtOnce)
{
    AudioMixer mixer(1, 2, 48000, 100 * ms);
    std::vector<Mixed> mixed;
    const auto keep = [&mixed](std::int64_t pts, std::span<const float> samples) {
        mixed.push_back(Mixed{pts, std::vector<float>(samples.begin(), samples.end())});
    };
    const std::vector<float> first = {0.1f, -0.1f, 0.2f, -0.2f};
    mixer.add(0, 5 * ms, first);
    mixer.drain(keep);
    // Two frames at 48 kHz last 41,667 ns, rounded, so this block follows the first without a gap.
    mixer.add(0, 5 * ms + 41'667, std::vector<float>{0.3f, -0.3f});
    mixer.drain(keep);
    EXPECT_EQ(mixed, (std::vector<Mixed>{{5 * ms, first}, {5 * ms + 41'667, {0.3f, -0.3f}}}));
}

} // namespace
} // namespace pellix_capture::stream
