/*
 * Works in two passes: the first lists the stretch before each span and the one after the last,
 * the second clamps them to the recording and drops the short ones. With speech at 2,000–3,000 and
 * 5,000–6,000 in 6,400 ms, the candidates are 0–1,700, 3,000–4,700 and 6,000–6,400, and the last
 * is dropped at 400 ms.
 */
#include "commands/editor/silence_gaps.hpp"

#include <algorithm>

#include "pellix_render/timeline/milliseconds.hpp"

namespace pellix_desktop_lib::commands::editor {

using pellix_render::segments::TimeRange;

std::vector<TimeRange> silence_gaps(
    std::span<const pellix_render::service::VoiceSpan> spans, std::uint32_t duration_ms, std::uint32_t min_ms)
{
    std::vector<TimeRange> candidates;
    if (spans.empty())
        return candidates;
    candidates.reserve(spans.size() + 1);
    std::uint32_t previous_end = 0;
    for (const auto& span : spans) {
        candidates.push_back({previous_end, pellix_render::timeline::subtract_ms(span.start_ms, speech_lead_in_ms)});
        previous_end = span.end_ms;
    }
    candidates.push_back({previous_end, duration_ms});

    const std::uint32_t shortest = std::max(min_ms, shortest_silence_ms);
    std::vector<TimeRange> gaps;
    for (const TimeRange& candidate : candidates) {
        const TimeRange clamped{std::min(candidate.start_ms, duration_ms), std::min(candidate.end_ms, duration_ms)};
        // Speech resuming within the lead-in puts the end before the start; unsigned subtraction
        // would wrap to a huge length, so this counts as 0.
        const std::uint32_t length = clamped.end_ms > clamped.start_ms ? clamped.end_ms - clamped.start_ms : 0;
        if (length >= shortest)
            gaps.push_back(clamped);
    }
    return gaps;
}

} // namespace pellix_desktop_lib::commands::editor
