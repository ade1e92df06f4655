#pragma once

// The export's audio as the exporter pulls it: 48 kHz stereo 32-bit float, interleaved (left,
// right), on the output timeline from time zero, in blocks of the caller's size. The mixer, its
// tracks and its extras all give their sound this way, so nothing is held for the whole export.
//
// Threads: a source belongs to the thread that reads it (the exporter's audio pump).

#include <cstddef>
#include <cstdint>
#include <span>

#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

inline constexpr int mix_rate = 48'000;
inline constexpr int mix_channels = 2;

class AudioSource {
public:
    virtual ~AudioSource() = default;

    // Frames in the whole stream.
    virtual std::uint64_t frames() const = 0;

    // Writes the next frames into `interleaved` (two samples a frame; a trailing odd sample is
    // left alone), as many as fit and remain, and gives their count: 0 once the stream has ended.
    // After a failure the stream is broken and must not be read again.
    [[nodiscard]] virtual pellix_core::Result<std::size_t> read(std::span<float> interleaved) = 0;
};

} // namespace pellix_bridge::mixer
