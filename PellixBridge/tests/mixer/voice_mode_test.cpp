/*
 * Checks a voice chain of filters, a compressor and a soft clipper. The gain and clipping curves
 * are compared with values worked out beforehand, while the other tests run whole signals through
 * process. A VoiceMode keeps its filter and level state between calls, so each signal gets a new
 * object and only the blocks of one signal share one.
 */
#include "mixer/voice_mode.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace pellix_bridge::mixer {
namespace {

// Noise that swells and fades, so the level follower has something to follow; one swell takes
// about 21,000 samples (2π / 0.0003). The fixed seed makes each call give the same samples.
std::vector<float> speech_like(std::size_t count)
{
    std::mt19937 generator(21);
    std::normal_distribution<float> distribution(0.0f, 0.2f);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = distribution(generator) * static_cast<float>(0.5 + 0.5 * std::sin(i * 0.0003));
    return samples;
}

// Compares bytes because == would take 0.0 and -0.0 as equal and a NaN as different from itself.
bool bit_identical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(VoiceMode, CompressorGainAndSoftClip)
{
    struct Case {
        const char* name;
        float value;
        float expected;
        float tolerance;
    };
    // Above −26 dB two thirds of the excess are taken off, then 6 dB are added. At 0.1, which is
    // −20 dB, that is −4 + 6 = +2 dB, a factor of 1.2589; below the threshold the 6 dB alone give
    // 1.9953.
    const Case gains[] = {
        {"silence: the make-up alone", 0.0f, 1.9952624f, 0.0f},
        {"well below the threshold", 0.001f, 1.9952624f, 0.0f},
        {"at -26 dB", std::pow(10.0f, -26.0f / 20.0f), 1.9952624f, 2e-6f},
        {"at -20 dB: 6 dB over, reduced by 4", 0.1f, 1.2589254f, 2e-5f},
        {"at 0 dB", 1.0f, std::pow(10.0f, (-26.0f * 0.6666666f + 6.0f) / 20.0f), 2e-6f},
    };
    for (const auto& c : gains) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(VoiceMode::gain_for_envelope(c.value), c.expected, c.tolerance);
    }
    // Above 0.9 the values fit 0.9 + 0.1 · tanh((x − 0.9) / 0.1): for 0.95 that is 0.9 + 0.1 ·
    // 0.46212 = 0.946212.
    const Case clips[] = {
        {"up to the knee unchanged", 0.9f, 0.9f, 0.0f},
        {"small values unchanged", -0.25f, -0.25f, 0.0f},
        {"0.95", 0.95f, 0.946212f, 1e-6f},
        {"sign kept", -0.95f, -0.946212f, 1e-6f},
        {"very loud approaches 1", 50.0f, 1.0f, 1e-6f},
    };
    for (const auto& c : clips) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(VoiceMode::soft_clip(c.value), c.expected, c.tolerance);
    }
    EXPECT_LT(VoiceMode::soft_clip(1.5f), 1.0f);
}

TEST(VoiceMode, SilenceStaysSilentAndAConstantDecays)
{
    VoiceMode silence;
    for (float sample : silence.process(std::vector<float>(48'000, 0.0f)))
        ASSERT_EQ(sample, 0.0f);

    // A constant has no frequency but 0, so the filters let the step at the start through and then
    // bring it down to nothing.
    VoiceMode constant;
    auto out = constant.process(std::vector<float>(2 * 48'000, 0.3f));
    EXPECT_GT(std::fabs(out.front()), 0.1f);
    for (std::size_t i = out.size() - 1000; i < out.size(); ++i)
        ASSERT_LT(std::fabs(out[i]), 1e-4f) << i;
}

// The filters and the level follower carry over, so blocks give what one call gives, bit for bit.
TEST(VoiceMode, BlocksEqualOneCall)
{
    const auto input = speech_like(150'000);
    VoiceMode whole_chain;
    const auto whole = whole_chain.process(input);
    // Blocks of one sample put every state across a call boundary; 4,097 leaves a last block of
    // 2,508.
    for (std::size_t block : {std::size_t{48'000}, std::size_t{1}, std::size_t{4'097}}) {
        SCOPED_TRACE(block);
        VoiceMode chain;
        std::vector<float> pieces;
        for (std::size_t start = 0; start < input.size(); start += block) {
            auto out = chain.process(std::span(input).subspan(start, std::min(block, input.size() - start)));
            pieces.insert(pieces.end(), out.begin(), out.end());
        }
        EXPECT_TRUE(bit_identical(pieces, whole));
    }
}

// A bad sample counts as silence rather than spoiling the filters for the rest of the track.
TEST(VoiceMode, TakesSamplesThatAreNotFiniteAsZero)
{
    auto input = speech_like(20'000);
    auto bad = input;
    // The clean input has zeros where the other has bad samples, so equal output also shows that
    // nothing later was affected.
    input[5'000] = 0.0f;
    bad[5'000] = std::nanf("");
    input[6'000] = 0.0f;
    bad[6'000] = -INFINITY;
    VoiceMode clean_chain;
    VoiceMode bad_chain;
    EXPECT_TRUE(bit_identical(bad_chain.process(bad), clean_chain.process(input)));

    // Finite samples so large that the filters overflow: the chain starts again from rest.
    VoiceMode overflowing;
    // Just under the largest float, about 3.4e38, so the samples are finite but sums of them are
    // not. A second of zeros and an ordinary signal follow.
    std::vector<float> huge(100, 3e38f);
    huge.resize(48'100, 0.0f);
    huge.insert(huge.end(), input.begin(), input.end());
    auto out = overflowing.process(huge);
    for (float sample : out)
        ASSERT_TRUE(std::isfinite(sample));
}

} // namespace
} // namespace pellix_bridge::mixer
