#include "pellix_platform/pulse/audio_timeline.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace pellix_platform::pulse {
namespace {

constexpr std::int64_t ms = 1'000'000;
// 10 ms at 48 kHz.
constexpr std::int64_t chunk_frames = 480;

TEST(AudioTimeline, PlacesChunksOnTheHostClockAndNeverBack)
{
    struct Read {
        std::int64_t read_ns;
        std::int64_t latency_ns;
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::vector<std::int64_t> placed;
    };
    const Case cases[] = {
        {"the first chunk at its read time less the latency", {{1000 * ms, 30 * ms}}, {970 * ms}},
        {"following chunks right after the one before, whatever the jitter",
            {{1000 * ms, 30 * ms}, {1013 * ms, 31 * ms}, {1018 * ms, 25 * ms}, {1031 * ms, 20 * ms}},
            {970 * ms, 980 * ms, 990 * ms, 1000 * ms}},
        // A chunk is only read once it is complete.
        {"no latency known: at least the chunk's length before its read", {{1000 * ms, 0}}, {990 * ms}},
        {"a monitor's negative latency likewise", {{1000 * ms, -5 * ms}}, {990 * ms}},
        {"a chunk that would go back follows on instead", {{1000 * ms, 0}, {990 * ms, 0}}, {990 * ms, 1000 * ms}},
        {"lost data: the chunk after a gap at its own time", {{1000 * ms, 0}, {1200 * ms, 0}, {1210 * ms, 0}},
            {990 * ms, 1190 * ms, 1200 * ms}},
        {"a burst of sound handed out ahead of time still follows on",
            {{1000 * ms, 0}, {1001 * ms, 0}, {1002 * ms, 0}, {1003 * ms, 0}, {1040 * ms, 0}},
            {990 * ms, 1000 * ms, 1010 * ms, 1020 * ms, 1030 * ms}},
        {"a gap no longer than the limit still follows on",
            {{1000 * ms, 0}, {1010 * ms + AudioTimeline::gap_ns, 0}}, {990 * ms, 1000 * ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTimeline timeline(48000);
        std::vector<std::int64_t> placed;
        for (const Read& read : c.reads)
            placed.push_back(timeline.place(read.read_ns, read.latency_ns, chunk_frames).at_ns);
        EXPECT_EQ(placed, c.placed);
    }
}

// An output's monitor, as its stream opens, estimates some 670 ms for sound it hands over within
// milliseconds: its first chunk is placed at its read, and only later chunks after lost data go by
// the estimate.
TEST(AudioTimeline, AMonitorsFirstChunkIsPlacedAtItsRead)
{
    struct Case {
        const char* name;
        AudioTimeline::FirstChunk first;
        // How long the sound waiting at the first read lasted.
        std::int64_t first_queued_ns;
        std::vector<std::int64_t> placed;
    };
    const Case cases[] = {
        {"the estimate taken at its word", AudioTimeline::FirstChunk::AsEstimated, 10 * ms,
            {330 * ms, 340 * ms, 350 * ms, 1330 * ms}},
        {"the first chunk at its read", AudioTimeline::FirstChunk::AsRead, 10 * ms,
            {990 * ms, 1000 * ms, 1010 * ms, 1330 * ms}},
        // The first callback came 30 ms late and found four chunks waiting; the first of them is
        // as old as all four.
        {"a late first read less all that waited", AudioTimeline::FirstChunk::AsRead, 40 * ms,
            {960 * ms, 970 * ms, 980 * ms, 1330 * ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTimeline timeline(48000, c.first);
        std::vector<std::int64_t> placed;
        std::int64_t queued_ns = c.first_queued_ns;
        for (const std::int64_t read_ns : {1000 * ms, 1010 * ms, 1020 * ms, 2000 * ms}) {
            placed.push_back(timeline.place(read_ns, 670 * ms, chunk_frames, queued_ns).at_ns);
            queued_ns = 10 * ms;
        }
        EXPECT_EQ(placed, c.placed);
    }
}

// On a starved server one monitor stream's first chunk came 20 ms late, and the chunks it owed in
// a burst. Recorded: 990-1000, 1000-1010 and 1010-1020 ms, read at 1020, 1021 and 1021; then one a
// read every 10 ms. Left anchored, every later chunk would lie 20 ms late against another stream of
// the same sound; settled, it lies within the settling lead.
TEST(AudioTimeline, AMonitorsLateFirstChunkSettlesInItsFirstSecond)
{
    struct Read {
        std::int64_t read_ns;
        AudioTimeline::Placement expected;
    };
    const Read reads[] = {
        {1020 * ms, {1010 * ms, 0}},
        // Would end at 1030, 9 ms past its read: the oldest 4 ms go.
        {1021 * ms, {1020 * ms, 192}},
        {1021 * ms, {1026 * ms, chunk_frames}},
        {1030 * ms, {1026 * ms, 48}},
        // From here on each chunk, recorded from 1030 on, lies 5 ms late, no more.
        {1040 * ms, {1035 * ms, 0}},
        {1050 * ms, {1045 * ms, 0}},
    };
    AudioTimeline timeline(48000, AudioTimeline::FirstChunk::AsRead);
    std::int64_t queued_ns = 10 * ms;
    for (const Read& read : reads) {
        const AudioTimeline::Placement placed = timeline.place(read.read_ns, 670 * ms, chunk_frames, queued_ns);
        queued_ns = 10 * ms;
        EXPECT_EQ(placed.at_ns, read.expected.at_ns) << read.read_ns / ms;
        EXPECT_EQ(placed.skipped_frames, read.expected.skipped_frames) << read.read_ns / ms;
    }

    // After the first second a burst ahead of the reads is the usual lead's business: a later
    // server hiccup loses nothing.
    AudioTimeline settled(48000, AudioTimeline::FirstChunk::AsRead);
    std::int64_t read_ns = 1000 * ms;
    for (int chunk = 0; chunk < 100; ++chunk, read_ns += 10 * ms)
        ASSERT_EQ(settled.place(read_ns, 0, chunk_frames, 10 * ms).skipped_frames, 0);
    EXPECT_EQ(settled.place(read_ns - 20 * ms, 0, chunk_frames, 10 * ms).skipped_frames, 0);
    EXPECT_EQ(settled.place(read_ns - 20 * ms, 0, chunk_frames, 10 * ms).skipped_frames, 0);

    // Another source's sound, handed out ahead as a null input does, is likewise left to the lead.
    AudioTimeline estimated(48000);
    estimated.place(1000 * ms, 0, chunk_frames);
    EXPECT_EQ(estimated.place(1001 * ms, 0, chunk_frames).skipped_frames, 0);
    EXPECT_EQ(estimated.place(1001 * ms, 0, chunk_frames).skipped_frames, 0);
}

// The test server's null input hands out seconds of silence in a moment. Placed one after
// another they would run ahead of the host clock by as much, and the first of them to reach a
// recording would start its movie in the future, past the other tracks' sound.
TEST(AudioTimeline, SoundHandedOutFasterThanRealTimeKeepsNoMoreThanTheLead)
{
    struct Read {
        std::int64_t read_ns;
        AudioTimeline::Placement expected;
    };
    const Read reads[] = {
        {1000 * ms, {990 * ms, 0}},
        {1001 * ms, {1000 * ms, 0}},
        {1001 * ms, {1010 * ms, 0}},
        {1001 * ms, {1020 * ms, 0}},
        {1001 * ms, {1030 * ms, 0}},
        // Ends 49 ms past its read: within the lead.
        {1001 * ms, {1040 * ms, 0}},
        // Only its newest millisecond fits before the read and the lead; the oldest 9 ms go.
        {1001 * ms, {1050 * ms, 432}},
        {1001 * ms, {1051 * ms, chunk_frames}},
        // Real time caught up: the next chunk follows on where the kept sound ends.
        {1100 * ms, {1051 * ms, 0}},
    };
    AudioTimeline timeline(48000);
    for (const Read& read : reads) {
        const AudioTimeline::Placement placed = timeline.place(read.read_ns, 0, chunk_frames);
        EXPECT_EQ(placed.at_ns, read.expected.at_ns);
        EXPECT_EQ(placed.skipped_frames, read.expected.skipped_frames);
        EXPECT_LE(placed.at_ns + (chunk_frames - placed.skipped_frames) * 1'000'000'000 / 48000,
            read.read_ns + AudioTimeline::lead_ns);
    }
}

TEST(AudioTimeline, ManyOddChunksDoNotDriftFromTheirFrameCount)
{
    AudioTimeline timeline(48000);
    const std::int64_t start = timeline.place(0, 0, 7).at_ns;
    std::int64_t last = start;
    // 48,000 chunks of 7 frames are 7 seconds; rounding each chunk alone would be off by ms.
    for (int i = 1; i < 48000; ++i) {
        const std::int64_t at = timeline.place(last + ms, 0, 7).at_ns;
        ASSERT_GT(at, last);
        last = at;
    }
    EXPECT_EQ(timeline.place(last + ms, 0, 7).at_ns, start + 7'000 * ms);
}

} // namespace
} // namespace pellix_platform::pulse
