/*
 * Adds up squared samples until a window is full, turns the sum into a level and starts again. Sum
 * and count persist between calls, so chunk borders don't matter.
 */
#include "media/level_meter.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::media {
namespace {

// Keeps log10 away from zero: silence gives 20 * -6 = -120.
constexpr double rms_floor = 0.000001;

} // namespace

double window_level(double sum_of_squares)
{
    const double rms = std::sqrt(sum_of_squares / static_cast<double>(level_window_samples));
    const double level = 20.0 * std::log10(std::max(rms, rms_floor));
    // Adding 0 turns the -0.0 of a level just below zero into 0.0.
    return std::round(level * 10.0) / 10.0 + 0.0;
}

void LevelMeter::add(std::span<const float> samples)
{
    for (const float value : samples) {
        m_sum += static_cast<double>(value * value);
        if (++m_count == level_window_samples) {
            m_levels.push_back(window_level(m_sum));
            m_sum = 0;
            m_count = 0;
        }
    }
}

} // namespace pellix_bridge::media
