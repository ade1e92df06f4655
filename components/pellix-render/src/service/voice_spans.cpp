/*
 * Finds the stretches of speech in a row of evenly spaced sound levels. The threshold is set from
 * the recording's own quiet part, and each window reaching it opens a span or lengthens the last
 * one.
 */
#include "pellix_render/service/voice_spans.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellix_render::service {
namespace {

constexpr float threshold_floor = -50.0F;
constexpr float threshold_above_noise = 15.0F;

std::uint32_t saturated_ms(std::uint64_t milliseconds)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

float speech_threshold(std::span<const float> levels)
{
    std::vector<float> finite;
    finite.reserve(levels.size());
    std::ranges::copy_if(levels, std::back_inserter(finite), [](float level) { return std::isfinite(level); });
    if (finite.empty())
        return threshold_floor;
    // The level a tenth of the way up stands for the background noise: of 50 finite levels, the
    // sixth quietest. Fewer than ten give the quietest.
    const std::size_t floor_index = finite.size() / 10;
    std::ranges::nth_element(finite, finite.begin() + static_cast<std::ptrdiff_t>(floor_index));
    // A noise level of -60 gives a threshold of -45; one of -80 would give -65 and is raised to
    // -50.
    return std::max(finite[floor_index] + threshold_above_noise, threshold_floor);
}

std::vector<VoiceSpan> voice_spans(std::span<const float> levels)
{
    const float threshold = speech_threshold(levels);
    std::vector<VoiceSpan> spans;
    for (std::size_t index = 0; index < levels.size(); ++index) {
        // A level that is not a number is no silence.
        if (levels[index] < threshold)
            continue;
        // Widened before multiplying, so a long list cannot wrap round in 32 bits.
        const std::uint64_t start = static_cast<std::uint64_t>(index) * level_window_ms;
        const std::uint32_t end = saturated_ms(start + speech_hold_ms);
        // The hold time after each loud window bridges short pauses: a span that reaches or
        // touches this start is extended.
        if (!spans.empty() && spans.back().end_ms >= start) {
            spans.back().end_ms = std::max(spans.back().end_ms, end);
            continue;
        }
        spans.push_back(VoiceSpan{saturated_ms(start), end});
    }
    return spans;
}

} // namespace pellix_render::service
