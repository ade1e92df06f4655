/*
 * Checks where `SpeechChunker` cuts a stream of samples, using synthetic audio whose speech and
 * quiet have known lengths. `Audio` builds the signal, `chunks_of` streams it through a chunker
 * block by block, and `spans_of` converts the pieces to milliseconds for comparison. Expected
 * spans are the tone's place widened by 150 ms on both sides, unless the audio ends or a
 * neighbouring piece is in the way.
 */
#include "speech/speech_chunker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pellix_bridge::speech {
namespace {

// Samples per millisecond: the test that starts at sample 16000 expects 1000 ms, which makes this
// 16.
constexpr std::int64_t per_ms = speech_sample_rate / 1000;

// Audio made of stretches: a tone stands for speech, noise (or nothing) for the quiet between.
class Audio {
public:
    Audio& quiet(int ms, double noise_amplitude = 0)
    {
        std::uniform_real_distribution<double> noise(-noise_amplitude, noise_amplitude);
        for (std::int64_t i = 0; i < ms * per_ms; ++i)
            m_samples.push_back(static_cast<std::int16_t>(std::lround(noise(m_random) * 32767)));
        return *this;
    }
    Audio& tone(int ms, double amplitude = 0.3)
    {
        // `m_phase` carries on from one tone to the next and does not advance during quiet. At 0.2
        // radians a sample and 16 kHz the tone lies near 509 Hz.
        for (std::int64_t i = 0; i < ms * per_ms; ++i, ++m_phase)
            m_samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(m_phase * 0.2))));
        return *this;
    }
    std::int64_t now_ms() const { return static_cast<std::int64_t>(m_samples.size()) / per_ms; }
    const std::vector<std::int16_t>& samples() const { return m_samples; }

private:
    std::vector<std::int16_t> m_samples;
    std::int64_t m_phase = 0;
    // The fixed seed repeats the same noise from run to run, so the expected spans can be exact.
    std::mt19937 m_random{7};
};

struct Span {
    std::int64_t begin_ms;
    std::int64_t end_ms;
    friend bool operator==(const Span&, const Span&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Span& span)
    {
        return out << "[" << span.begin_ms << ", " << span.end_ms << ")";
    }
};

std::vector<Span> spans_of(const std::vector<SpeechChunk>& chunks)
{
    std::vector<Span> spans;
    for (const SpeechChunk& chunk : chunks)
        spans.push_back({chunk.first_sample / per_ms, chunk.end_sample() / per_ms});
    return spans;
}

// `block` must be above zero, or the loop would take nothing from `rest` and not end.
// `first_sample` places the audio on a longer timeline; pieces report positions on it.
std::vector<SpeechChunk> chunks_of(const Audio& audio, std::size_t block = 1024, std::int64_t first_sample = 0)
{
    SpeechChunker chunker(first_sample);
    std::vector<SpeechChunk> chunks;
    std::span<const std::int16_t> rest(audio.samples());
    while (!rest.empty()) {
        const std::size_t length = std::min(block, rest.size());
        chunker.feed(rest.first(length), chunks);
        rest = rest.subspan(length);
    }
    chunker.finish(chunks);
    return chunks;
}

TEST(SpeechChunker, CutsAtPausesOfAtLeast300MsAndKeepsPaddingAroundSpeech)
{
    Audio audio;
    // Speech lies at 1000-2000, 2300-2800 and 3000-3500 ms. The 300 ms pause cuts, and its two
    // paddings of 150 ms meet at 2150. The 200 ms pause does not cut, so the second piece runs on
    // to 3500 + 150 = 3650.
    audio.quiet(1000).tone(1000).quiet(300).tone(500).quiet(200).tone(500).quiet(1000).tone(30).quiet(1000);
    // The knock of 30 ms alone is no speech worth decoding.
    EXPECT_EQ(spans_of(chunks_of(audio)), (std::vector<Span>{{850, 2150}, {2150, 3650}}));

    // Block size must not move a cut, whether samples come singly, just under or exactly 10 ms at
    // a time, or all at once.
    for (std::size_t block : {1ul, 159ul, 160ul, 4096ul, audio.samples().size()})
        EXPECT_EQ(spans_of(chunks_of(audio, block)), (std::vector<Span>{{850, 2150}, {2150, 3650}})) << block;
}

TEST(SpeechChunker, PiecesHoldTheSamplesOfTheirPlaceOnTheTimeline)
{
    Audio audio;
    audio.tone(700).quiet(2000).tone(400);
    const std::vector<SpeechChunk> chunks = chunks_of(audio, 1000, 16000);
    // Speech from the first sample starts a piece there; one running to the end ends there.
    ASSERT_EQ(spans_of(chunks), (std::vector<Span>{{1000, 1850}, {3550, 4100}}));
    for (const SpeechChunk& chunk : chunks) {
        // Back from the timeline to an index into `audio`; the bound is asserted before
        // `std::equal` reads that far.
        const auto offset = static_cast<std::size_t>(chunk.first_sample - 16000);
        ASSERT_LE(offset + chunk.samples.size(), audio.samples().size());
        EXPECT_TRUE(std::equal(chunk.samples.begin(), chunk.samples.end(), audio.samples().begin() + static_cast<std::ptrdiff_t>(offset)));
    }
}

TEST(SpeechChunker, SpeechWithoutPausesIsCutIntoPiecesOfAtMost20Seconds)
{
    Audio audio;
    audio.quiet(500);
    // Speech that only dips between words, never pausing for 300 ms.
    for (int word = 0; word < 120; ++word)
        audio.tone(300).quiet(80).tone(100, 0.05);
    const std::vector<SpeechChunk> chunks = chunks_of(audio);
    // 120 rounds of 480 ms end at 58100 ms. From the padded start at 350 ms that is 57.75 s, which
    // needs at least three pieces of 20 s.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().first_sample, 350 * per_ms);
    EXPECT_EQ(chunks.back().end_sample(), static_cast<std::int64_t>(audio.samples().size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].samples.size(), static_cast<std::size_t>(20 * speech_sample_rate)) << i;
        if (i > 0) {
            EXPECT_EQ(chunks[i].first_sample, chunks[i - 1].end_sample()) << "no audio is lost between pieces";
        }
    }
}

TEST(SpeechChunker, TheQuietOfANoisyRoomIsNoSpeech)
{
    Audio audio;
    // Noise about 40 dB below full scale, with speech only well after the detector has heard it.
    audio.quiet(4000, 0.017);
    const std::int64_t first_word = audio.now_ms();
    audio.tone(800).quiet(1500, 0.017);
    const std::int64_t second_word = audio.now_ms();
    audio.tone(600).quiet(1500, 0.017);

    std::vector<Span> after_the_first_seconds;
    for (const Span& span : spans_of(chunks_of(audio))) {
        // Pieces ending in the first 3.5 s are ignored, as the detector may still take noise for
        // speech there. The first word starts at 4000 ms, so its piece is kept: 3850 to 4950.
        if (span.end_ms > 3500)
            after_the_first_seconds.push_back(span);
    }
    EXPECT_EQ(after_the_first_seconds,
        (std::vector<Span>{{first_word - 150, first_word + 950}, {second_word - 150, second_word + 750}}));
}

TEST(SpeechChunker, SilenceAloneGivesNothing)
{
    Audio audio;
    // The second stretch is faint noise of about 16 steps out of 32767.
    audio.quiet(5000).quiet(5000, 0.0005);
    EXPECT_TRUE(chunks_of(audio).empty());
    EXPECT_TRUE(chunks_of(Audio()).empty());
}

} // namespace
} // namespace pellix_bridge::speech
