/*
 * Tests an echo canceller and a delay estimator on white noise, where the exact echo is known
 * beforehand. The tests build a far-end signal, derive a microphone signal from it by delaying,
 * scaling and mixing, and run both through the canceller. The result is compared bit for bit where
 * the output must be exact, or as an energy ratio in dB where the filter has had to learn. A
 * canceller keeps state between calls, so process has to see the samples in order and flush comes
 * last, handing out what did not fill a block.
 */
#include "mixer/echo_canceller.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mic_audio.hpp"

namespace pellix_bridge::mixer {
namespace {

using testing::energy;

// A fixed seed repeats the same samples on each run; signals that must be unrelated, such as the
// far and near ends, take different seeds.
std::vector<float> white_noise(std::size_t count, float amplitude, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (float& sample : samples)
        sample = distribution(generator);
    return samples;
}

// `samples` arriving `delay` samples later (negative: earlier), as long as before.
std::vector<float> shifted(const std::vector<float>& samples, long delay)
{
    // Places with no source sample stay zero, and samples moved past either end are lost: {1, 2,
    // 3} becomes {0, 0, 1} with a delay of 2 and {2, 3, 0} with a delay of -1.
    std::vector<float> out(samples.size(), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Computed as signed, because an unsigned index minus a larger delay would wrap round
        // instead of going negative.
        long from = static_cast<long>(i) - delay;
        if (from >= 0 && from < static_cast<long>(samples.size()))
            out[i] = samples[static_cast<std::size_t>(from)];
    }
    return out;
}

// Takes its length from `a`, so `b` must hold at least as many samples.
std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b, float b_gain)
{
    std::vector<float> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + b_gain * b[i];
    return out;
}

// Joins the whole blocks from process with the remainder from flush, which makes the output as
// long as the microphone and lets tests compare the two index by index.
std::vector<float> cancel_all(EchoCanceller& canceller, const std::vector<float>& microphone, const std::vector<float>& reference)
{
    auto out = canceller.process(microphone, reference);
    auto rest = canceller.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Starts from a new canceller, so nothing learned in one run reaches the next.
std::vector<float> cancel_all(const std::vector<float>& microphone, const std::vector<float>& reference)
{
    auto canceller = EchoCanceller::create(echo_partitions);
    EXPECT_TRUE(canceller);
    return cancel_all(*canceller, microphone, reference);
}

// Compares the bytes instead of the values: 0.0 and -0.0 differ here although == calls them equal.
// The sizes are checked first, which keeps memcmp within both buffers.
bool bit_identical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// When the filter must not adapt, it stays zero and the microphone comes out exactly as it went in.
TEST(EchoCanceller, PassesTheMicrophoneThroughUntouchedWhenItMayNotAdapt)
{
    const auto far = white_noise(48'000, 0.5f, 1);
    const auto near = white_noise(48'000, 0.5f, 2);
    struct Case {
        const char* name;
        std::vector<float> microphone;
        std::vector<float> reference;
    };
    // In the third case the microphone can peak near 0.5 + 2 × 0.5 = 1.5, while 0.6 × the far
    // end's peak is at most 0.3.
    const Case cases[] = {
        {"silent reference", near, std::vector<float>(near.size(), 0.0f)},
        // Every reference block's peak at or below 0.001 counts as silence.
        {"reference at the activity threshold", near, white_noise(48'000, 0.001f, 3)},
        // 0.6 × the far end's peak below the microphone's: the near end talks over it.
        {"microphone louder than the far end allows", plus(near, far, 2.0f), far},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(bit_identical(cancel_all(c.microphone, c.reference), c.microphone));
    }
}

// process returns the largest multiple of 512 that fits the input and flush the remainder, which
// is then gone: a second flush gives nothing.
TEST(EchoCanceller, GivesWholeBlocksAndTheRestFromFlush)
{
    struct Case {
        std::size_t samples;
        std::size_t from_process;
        std::size_t from_flush;
    };
    // 1000 is 512 + 488, and 48,000 is 93 × 512 = 47,616 plus 384.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {511, 0, 511}, {512, 512, 0}, {1000, 512, 488}, {48'000, 47'616, 384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        auto canceller = EchoCanceller::create(echo_partitions);
        ASSERT_TRUE(canceller);
        auto signal = white_noise(c.samples, 0.3f, 4);
        EXPECT_EQ(canceller->process(signal, signal).size(), c.from_process);
        EXPECT_EQ(canceller->flush().size(), c.from_flush);
        EXPECT_TRUE(canceller->flush().empty());
    }
}

// The filter, the history and the pending samples carry over between calls.
TEST(EchoCanceller, RunsInPiecesExactlyAsInOneCall)
{
    const auto far = white_noise(20'000, 0.5f, 5);
    const auto microphone = plus(white_noise(20'000, 0.05f, 6), shifted(far, 700), 0.5f);
    const auto whole = cancel_all(microphone, far);

    auto canceller = EchoCanceller::create(echo_partitions);
    ASSERT_TRUE(canceller);
    std::vector<float> pieces;
    // The sizes run 1, 10, 37, 118, 361, 1090 and so on, so calls end at odd places inside the
    // 512-sample blocks. `start` moves on by the old size before `size` grows; in the other order
    // samples would be skipped.
    for (std::size_t start = 0, size = 1; start < microphone.size(); start += size, size = size * 3 + 7) {
        // The last piece is cut to what remains, since subspan must not reach past the end.
        size = std::min(size, microphone.size() - start);
        auto out = canceller->process(std::span(microphone).subspan(start, size), std::span(far).subspan(start, size));
        pieces.insert(pieces.end(), out.begin(), out.end());
    }
    auto rest = canceller->flush();
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_TRUE(bit_identical(pieces, whole));
}

// The microphone holds nothing but the echo, at half level and 2,000 samples late, so whatever
// energy comes out is echo that was not removed.
TEST(EchoCanceller, RemovesAnEchoWithinTheFilterSpan)
{
    const auto far = white_noise(5 * 48'000, 0.5f, 7);
    const auto microphone = shifted(far, 2'000);
    auto microphone_echo = microphone;
    for (float& sample : microphone_echo)
        sample *= 0.5f;
    const auto out = cancel_all(microphone_echo, far);
    ASSERT_EQ(out.size(), microphone_echo.size());
    // After two seconds of adapting.
    auto tail = std::span(out).subspan(2 * 48'000);
    auto tail_in = std::span(microphone_echo).subspan(2 * 48'000);
    // Both spans have the same length, so the ratio of energies is the ratio of mean powers. More
    // than 25 dB means that under about 0.32% of the echo's energy is left.
    EXPECT_GT(10 * std::log10(energy(tail_in) / energy(tail)), 25.0);
}

// A trained filter keeps removing its echo estimate during double talk, which it does not learn from.
TEST(EchoCanceller, KeepsCancellingWhileTheNearEndTalks)
{
    const auto far = white_noise(4 * 48'000, 0.5f, 8);
    const auto echo = shifted(far, 1'500);
    std::vector<float> near(far.size(), 0.0f);
    // The near end is silent for three seconds while the filter learns. In the fourth second it
    // peaks at 0.45, above 0.6 × the far end's 0.5, which is 0.3.
    const auto voice = white_noise(48'000, 0.45f, 9);
    std::copy(voice.begin(), voice.end(), near.begin() + 3 * 48'000);
    const auto microphone = plus(near, echo, 0.5f);
    const auto out = cancel_all(microphone, far);
    // With the near voice subtracted, the residual holds the remaining echo together with any
    // damage done to the voice.
    std::vector<float> residual(48'000);
    for (std::size_t i = 0; i < residual.size(); ++i)
        residual[i] = out[3 * 48'000 + i] - near[3 * 48'000 + i];
    // `echo` is at full level but entered the microphone at gain 0.5, hence the factor 0.5² = 0.25
    // on its energy. 20 dB leaves at most a hundredth of it.
    auto echo_part = std::span(echo).subspan(3 * 48'000, 48'000);
    EXPECT_GT(10 * std::log10(0.25 * energy(echo_part) / energy(residual)), 20.0);
}

// One bad sample counts as silence, so the rest of the track is cancelled as if it were 0.
TEST(EchoCanceller, TakesSamplesThatAreNotFiniteAsZero)
{
    // The two bad samples sit at different places, 30,000 in the microphone and 40,000 in the
    // reference, so both inputs are tested. Bit equality with the zeroed run also shows that no
    // NaN stayed in the filter, where it would spread to later output.
    const auto far = white_noise(3 * 48'000, 0.5f, 10);
    auto microphone = shifted(far, 900);
    auto bad_microphone = microphone;
    auto bad_far = far;
    microphone[30'000] = 0.0f;
    bad_microphone[30'000] = std::nanf("");
    auto zeroed_far = far;
    zeroed_far[40'000] = 0.0f;
    bad_far[40'000] = INFINITY;
    const auto clean = cancel_all(microphone, zeroed_far);
    const auto out = cancel_all(bad_microphone, bad_far);
    EXPECT_TRUE(bit_identical(out, clean));
}

// Zero partitions gives an InvalidInput error, and one is the smallest count accepted.
TEST(EchoCanceller, RefusesFewerThanOnePartition)
{
    auto canceller = EchoCanceller::create(0);
    ASSERT_FALSE(canceller);
    EXPECT_EQ(canceller.error().kind(), pellix_core::ErrorKind::InvalidInput);
    EXPECT_TRUE(EchoCanceller::create(1));
}

// The expected value is the delay less 2,400 samples, which is 50 ms at 48 kHz: 9,600 gives 7,200
// and 2,404 gives 4. Zero stands both for a delay too small to leave that lead and for no usable
// delay found.
TEST(EstimateEchoDelay, LeavesFiftyMillisecondsOfLeadOrFindsNothing)
{
    const auto far = white_noise(96'000, 0.5f, 11);
    struct Case {
        const char* name;
        std::vector<float> microphone;
        std::vector<float> reference;
        std::size_t expected;
    };
    const Case cases[] = {
        {"a clean 200 ms delay", shifted(far, 9'600), far, 7'200},
        {"a delay just beyond the lead", shifted(far, 2'404), far, 4},
        // The shorter signal decides the length: 16,387 samples decimate to 4096 and are too short.
        {"16,387 samples", shifted(far, 9'600), std::vector<float>(far.begin(), far.begin() + 16'387), 0},
        {"16,388 samples", shifted(far, 9'600), std::vector<float>(far.begin(), far.begin() + 16'388), 7'200},
        {"a delay of 2,400", shifted(far, 2'400), far, 0},
        {"a delay under 2,400", shifted(far, 1'000), far, 0},
        {"an echo leading the reference", shifted(far, -4'800), far, 0},
        {"no peak at all: a silent microphone", std::vector<float>(far.size(), 0.0f), far, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimate_echo_delay(c.microphone, c.reference, 24'000), c.expected);
    }
}

} // namespace
} // namespace pellix_bridge::mixer
