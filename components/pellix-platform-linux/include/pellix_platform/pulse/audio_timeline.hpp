#pragma once

// Where each chunk of one record stream lies on the host clock. A chunk's own time is its read
// time less the server's latency estimate, which jitters by a few milliseconds from chunk to
// chunk; a chunk that follows on without loss is placed right after the one before instead, so
// that times never go back and the sound has neither gaps nor overlaps. Only a real gap (data the
// server dropped) moves the time forward to the chunk's own. Sound handed out ahead of its time
// keeps times ahead of the reads, but by no more than `lead_ns`: a source that hands out more than
// real time holds (the test server's null input, by the second) would otherwise run ahead of the
// host clock without end, and its first sample would start a movie whose other tracks lie before it.
// The sound that has no room left on the clock is its oldest, and goes.
//
// An output's monitor anchors its timeline at the first chunk's read instead. As a monitor's
// stream opens, the estimate stays near 700 ms for its first half second, then falls to a few
// milliseconds at one second a second, while the sound is handed over within milliseconds of
// being played all along (a beep played into the output is read 17 ms after it was written).
// Taken at its word, that first second went 700 ms early, before the recording's start, where it
// was lost; and the timeline, which only jumps forward past a gap, followed the falling estimate
// in jumps of up to `gap_ns` and stayed early by whatever the last one left, a different amount
// in each stream of the same sound. Anchored at the read, the chunks that follow on are placed
// right. What waited to be read at the first read is real sound, not an estimate, and is counted:
// a first callback held back on a loaded machine does not make the anchor late.
//
// What the client cannot see is a first chunk the server itself handed over late: on a machine
// loaded far past its cores it can be some 20-35 ms late for one stream and not for another of the
// same sound, and the chunks it owed then come in a burst. Every chunk of a monitor is read after
// it was played, so one that would end past its read shows the anchor late by at least that much;
// for its first second a monitor's timeline therefore keeps only `settle_lead_ns` ahead of the
// reads (a correct anchor stays within 2-4 ms), and what it leaves out is the oldest of that burst.
// After the first second the usual lead holds, so later bursts lose nothing.
//
// FIXME: a source whose clock runs faster than the host's drifts ahead of the host clock, slowly
// (about a third of a second an hour at 0.01 %), because times never go back.

#include <cstdint>
#include <optional>

namespace pellix_platform::pulse {

class AudioTimeline {
public:
    // Where the first chunk is placed: at its read less the server's latency estimate, or at its
    // read less its own length.
    enum class FirstChunk { AsEstimated, AsRead };

    explicit AudioTimeline(int rate, FirstChunk first = FirstChunk::AsEstimated)
        : m_rate(rate)
        , m_first(first)
    {
    }

    struct Placement {
        // The host time of the first frame kept.
        std::int64_t at_ns = 0;
        // How many of the chunk's first frames are left out; all of them leaves out the chunk.
        std::int64_t skipped_frames = 0;
    };

    // Where `frames` frames read at `read_ns`, `latency_ns` after the first was recorded as the
    // server estimates it, go; `queued_ns` is how long all that waited to be read lasted, these
    // frames first. Each call's time is after the previous one's for any frames kept.
    Placement place(std::int64_t read_ns, std::int64_t latency_ns, std::int64_t frames, std::int64_t queued_ns = 0);

    // The host time at which the frames placed so far end; none before the first chunk.
    std::optional<std::int64_t> placed_until() const;

    // How far a chunk's own time may run ahead of where the previous chunk ends and still count
    // as following on.
    static constexpr std::int64_t gap_ns = 50'000'000;
    // How far past its read a chunk placed after the one before may end.
    static constexpr std::int64_t lead_ns = 50'000'000;
    // The same for a monitor's first second.
    static constexpr std::int64_t settle_lead_ns = 5'000'000;

private:
    std::int64_t duration_ns(std::int64_t frames) const;
    std::int64_t frames_in(std::int64_t nanoseconds) const;
    std::int64_t end_ns() const;

    int m_rate;
    FirstChunk m_first;
    // The time of the first frame since the last jump, and the frames placed since it: counting
    // from one anchor keeps the rounding of many chunks from adding up.
    std::optional<std::int64_t> m_anchor_ns;
    std::int64_t m_frames = 0;
    // The frames placed since the first chunk, across jumps.
    std::int64_t m_placed = 0;
};

} // namespace pellix_platform::pulse
