#pragma once

// Mixes several record streams into one, each placed by its own host times. A mixed frame is
// handed on once no input can still add to it: every input has passed it, or the furthest input
// is more than `wait` past it (an input that is quiet, slow to start or gone then counts as
// silence there, and what it sends for those frames later is dropped). Single-threaded.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellix_capture::stream {

class AudioMixer {
public:
    AudioMixer(std::size_t inputs, int channels, int rate, std::int64_t wait_ns);

    // Interleaved frames of `input`, the first at host time `pts_ns`.
    void add(std::size_t input, std::int64_t pts_ns, std::span<const float> samples);
    // The input sends nothing more and no longer holds the others back.
    void retire(std::size_t input);

    // Hands the frames that are ready to `deliver(pts_ns, samples)`, at most one call, each call's
    // frames following on from the last's.
    template <class Deliver>
    void drain(Deliver&& deliver)
    {
        const std::int64_t ready = ready_until();
        if (ready <= m_emitted)
            return;
        const auto values = static_cast<std::size_t>(ready - m_emitted) * static_cast<std::size_t>(m_channels);
        deliver(pts_of(m_emitted), std::span<const float>(m_pending.data(), values));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(values));
        m_emitted = ready;
    }

private:
    struct Input {
        // The frame position after the last frame it sent; none before its first.
        std::optional<std::int64_t> reached;
        bool retired = false;
    };

    std::int64_t frame_of(std::int64_t pts_ns) const;
    std::int64_t pts_of(std::int64_t frame) const;
    std::int64_t ready_until() const;

    int m_channels;
    int m_rate;
    std::int64_t m_wait_frames;
    std::vector<Input> m_inputs;
    // Frame positions count from the first frame any input sent.
    std::optional<std::int64_t> m_origin_ns;
    // The position of m_pending's first frame; everything before it was handed on.
    std::int64_t m_emitted = 0;
    std::vector<float> m_pending;
};

} // namespace pellix_capture::stream
