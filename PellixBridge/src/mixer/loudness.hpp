#pragma once

// Levelling of a track: a gated RMS level over the whole track (every channel at its own rate,
// cut parts included), not a perceptual loudness. Samples of magnitude 0.003 or less are silence
// and not counted; with 48000 or fewer counted the gain is 1. Otherwise the gain brings the level
// to -20 dBFS, kept within 0.3 (at most 0.3 is 0.3) and 4.0.

#include <cstdint>
#include <span>

#include "mixer/mic_slots.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

inline constexpr double loudness_target_db = -20.0;

class LoudnessMeter {
public:
    void add(std::span<const float> samples);
    double gain() const;

private:
    double m_sum = 0;
    std::uint64_t m_count = 0;
};

// The track read whole; a failure to open or decode it is passed on.
[[nodiscard]] pellix_core::Result<double> loudness_gain(const TrackFile& track);

} // namespace pellix_bridge::mixer
