/*
 * Splits the key press times into runs in a single forward scan and keeps those that are both long
 * and dense enough.
 */
#include "commands/editor/typing_ranges.hpp"

#include "pellix_render/timeline/milliseconds.hpp"

namespace pellix_desktop_lib::commands::editor {

namespace timeline = pellix_render::timeline;
using pellix_render::segments::TimeRange;

std::vector<TimeRange> typing_ranges(std::span<const std::uint32_t> times)
{
    std::vector<TimeRange> stretches;
    std::size_t first = 0;
    while (first < times.size()) {
        std::size_t last = first;
        // Ascending times: the difference cannot wrap.
        while (last + 1 < times.size() && times[last + 1] - times[last] <= typing_gap_ms)
            ++last;
        const std::size_t presses = last - first + 1;
        const std::uint64_t span_end = timeline::wide_ms(times[last], typing_tail_ms);
        // Eight presses 300 ms apart from 1,000 end at 3,100 and span 2,300 ms with the tail, too
        // short; 400 ms apart they give 1,000–4,000.
        if (presses >= typing_min_presses && span_end - times[first] >= typing_min_span_ms)
            stretches.push_back({times[first], timeline::add_ms(times[last], typing_tail_ms)});
        first = last + 1;
    }
    return stretches;
}

} // namespace pellix_desktop_lib::commands::editor
