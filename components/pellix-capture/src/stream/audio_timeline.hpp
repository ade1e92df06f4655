#pragma once

// Where each chunk of one record stream lies on the host clock. A chunk's own time is its read
// time less the server's latency estimate, which jitters by a few milliseconds from chunk to
// chunk; a chunk that follows on without loss is placed right after the one before instead, so
// that times never go back and the sound has neither gaps nor overlaps. Only a real gap (data the
// server dropped) moves the time forward to the chunk's own. Sound handed out ahead of its time
// keeps times ahead of the reads by as much: a monitor gets what its output renders before it is
// heard, and the test server's null input starts with a burst.
//
// FIXME: a source whose clock runs faster than the host's drifts ahead of the host clock, slowly
// (about a third of a second an hour at 0.01 %), because times never go back.

#include <cstdint>
#include <optional>

namespace pellix_capture::stream {

class AudioTimeline {
public:
    explicit AudioTimeline(int rate)
        : m_rate(rate)
    {
    }

    // The host time of the first of `frames` frames read at `read_ns`, `latency_ns` after that
    // first frame was recorded. Each call's time is after the previous one's for any frames > 0.
    std::int64_t place(std::int64_t read_ns, std::int64_t latency_ns, std::int64_t frames);

    // How far a chunk's own time may run ahead of where the previous chunk ends and still count
    // as following on.
    static constexpr std::int64_t gap_ns = 50'000'000;

private:
    std::int64_t duration_ns(std::int64_t frames) const;
    std::int64_t end_ns() const;

    int m_rate;
    // The time of the first frame since the last jump, and the frames placed since it: counting
    // from one anchor keeps the rounding of many chunks from adding up.
    std::optional<std::int64_t> m_anchor_ns;
    std::int64_t m_frames = 0;
};

} // namespace pellix_capture::stream
