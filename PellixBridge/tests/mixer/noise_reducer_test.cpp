/*
 * Runs noise reduction over spoken, constant and broken input and checks level, timing, sample
 * count and errors. Most tests go through one helper, which feeds a reducer block by block, then
 * calls finish for what it still holds and joins everything, so that sample i of the result can be
 * set against sample i of the input. The others ask the reducer directly, for its latency or for
 * the error of a filter it cannot work with.
 */
#include "mixer/noise_reducer.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "mic_audio.hpp"

namespace pellix_bridge::mixer {
namespace {

using testing::rms_db;

// The last block takes the remainder: 4,097 samples in blocks of 100 make 40 calls of 100 and one
// of 97. The block size must not be 0, or the loop would not advance.
std::vector<float> reduce(std::span<const float> input, std::size_t block = 48'000, const NoiseFilter& filter = {})
{
    auto reducer = NoiseReducer::create(filter);
    EXPECT_TRUE(reducer) << reducer.error().display();
    if (!reducer)
        return {};
    std::vector<float> out;
    for (std::size_t start = 0; start < input.size(); start += block) {
        auto cleaned = reducer->process(input.subspan(start, std::min(block, input.size() - start)));
        EXPECT_TRUE(cleaned) << cleaned.error().display();
        if (cleaned)
            out.insert(out.end(), cleaned->begin(), cleaned->end());
    }
    // Comes after the last block, since it gives the samples the filter's delay held back; without
    // it the result would be short at the end.
    auto rest = reducer->finish();
    EXPECT_TRUE(rest) << rest.error().display();
    if (rest)
        out.insert(out.end(), rest->begin(), rest->end());
    return out;
}

// Speech in steady pink noise: the noise goes down, the speech stays, nothing moves in time.
TEST(NoiseReducer, LowersSteadyNoiseAndKeepsTheSpeechInPlace)
{
    pellix_testing::ScratchFolder folder;
    auto speech = testing::spoken("The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.",
        "en-us+m1", folder.path());
    testing::scale_to_peak(speech, 0.5f);
    // Five seconds of noise alone first: the filter learns the noise in the first two.
    constexpr std::size_t lead = 5 * 48'000;
    // A quiet room's floor, about −61 dBFS: afftdn's depth depends on the level, and louder steady
    // noise is reduced less.
    const auto noise = testing::pink_noise(double(lead + speech.size()) / 48'000 + 1, 0.004, folder.path());
    // The noise is asked for a second longer than needed; this guards the indexing in the loop
    // below.
    ASSERT_GE(noise.size(), lead + speech.size());
    std::vector<float> input(lead + speech.size());
    std::vector<float> clean(input.size(), 0.0f);
    for (std::size_t i = 0; i < input.size(); ++i) {
        clean[i] = i >= lead ? speech[i - lead] : 0.0f;
        input[i] = clean[i] + noise[i];
    }
    // An impulse in the noise, to see where things come out.
    constexpr std::size_t impulse = 4 * 48'000 + 24'000;
    input[impulse] += 0.9f;

    const auto out = reduce(input);
    ASSERT_EQ(out.size(), input.size());

    // From 2 s to 4 s: after the filter has learned the noise, and before the impulse at 4.5 s and
    // the speech at 5 s, which would both raise the level.
    auto noise_only = [](std::span<const float> samples) { return samples.subspan(2 * 48'000, 2 * 48'000); };
    EXPECT_LE(rms_db(noise_only(out)), rms_db(noise_only(input)) - 10.0);

    // Speech level over the loud half-second stretches of the speech.
    for (std::size_t start = lead; start + 24'000 <= input.size(); start += 24'000) {
        auto spoken_part = std::span<const float>(clean).subspan(start, 24'000);
        // Judged on the speech without noise. At −30 dBFS or more, noise near −61 adds next to
        // nothing, so the output can be held to the clean level.
        if (rms_db(spoken_part) < -30)
            continue;
        SCOPED_TRACE(start);
        EXPECT_NEAR(rms_db(std::span<const float>(out).subspan(start, 24'000)), rms_db(spoken_part), 2.0);
    }

    // The window starts 2,000 samples before the impulse, so a peak that has not moved sits at
    // index 2,000. The 48 samples allowed either way are 1 ms.
    auto window = std::span<const float>(out).subspan(impulse - 2'000, 4'000);
    auto peak = std::max_element(window.begin(), window.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_NEAR(double(peak - window.begin()) - 2'000, 0.0, 48.0);
}

TEST(NoiseReducer, GivesExactlyAsManySamplesAsItTook)
{
    struct Case {
        std::size_t samples;
        std::size_t block;
    };
    // With no samples process is not called at all, and finish alone has to give an empty result.
    // The last case has a block larger than the whole input.
    const Case cases[] = {{0, 1}, {1, 1}, {4'095, 4'095}, {4'097, 100}, {100'000, 48'000}, {100'000, 1'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        std::vector<float> input(c.samples, 0.01f);
        EXPECT_EQ(reduce(input, c.block).size(), c.samples);
    }
}

TEST(NoiseReducer, MeasuresItsFiltersDelay)
{
    auto reducer = NoiseReducer::create();
    ASSERT_TRUE(reducer) << reducer.error().display();
    EXPECT_GT(reducer->latency(), 0u);
    EXPECT_LT(reducer->latency(), noise_push_frames);
}

TEST(NoiseReducer, BadSamplesDoNotSpoilTheTrack)
{
    std::vector<float> input(96'000, 0.01f);
    input[1'000] = std::nanf("");
    input[2'000] = INFINITY;
    for (float sample : reduce(input))
        ASSERT_TRUE(std::isfinite(sample));
}

TEST(NoiseReducer, FailsForAFilterItCannotUse)
{
    struct Case {
        const char* name;
        NoiseFilter filter;
        const char* message;
    };
    const Case cases[] = {
        {"no such filter", {"pellix-no-such-filter", ""}, "noise reduction is not available"},
        // A filter that takes every sample and gives nothing back.
        {"no output", {"atrim", "start_sample=1000000000"}, "voice isolation failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reducer = NoiseReducer::create(c.filter);
        // Both must fail in create already, before process is given a sample.
        ASSERT_FALSE(reducer);
        EXPECT_EQ(reducer.error().message(), c.message);
    }
}

} // namespace
} // namespace pellix_bridge::mixer
