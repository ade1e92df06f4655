#pragma once

// The loudness of a microphone in consecutive windows of 1,600 samples (100 ms at 16 kHz): each
// window's RMS in dB, floored at 0.000001 (so never below -120), rounded to one decimal place with
// halves away from zero. Samples may arrive in chunks of any size; a window may span several.

#include <cstddef>
#include <span>
#include <vector>

namespace pellix_bridge::media {

inline constexpr std::size_t level_window_samples = 1'600;

class LevelMeter {
public:
    void add(std::span<const float> samples);

    // One level per full window so far; the samples of an unfinished window are not in it.
    const std::vector<double>& levels() const { return m_levels; }

private:
    // Squares are taken in single precision and summed in double precision.
    double m_sum = 0;
    std::size_t m_count = 0;
    std::vector<double> m_levels;
};

// The level of a window whose squares sum to `sum_of_squares`.
double window_level(double sum_of_squares);

} // namespace pellix_bridge::media
