/*
 * Maps between recording time and output time over the kept segments. The constructor mends the
 * segments once, and both look-ups then walk them in order, adding or taking away each one's
 * unrounded output length; the speeds are above 0 by then, so the divisions hold.
 */
#include "pellix_export/job/edit_timeline.hpp"

#include <cmath>
#include <limits>

namespace pellix_export::job {

using pellix_core::domain::editor::ClipSegment;

double effective_speed(double speed)
{
    return std::isfinite(speed) && speed > slowest_speed ? speed : slowest_speed;
}

std::vector<ClipSegment> kept_segments(std::span<const ClipSegment> segments)
{
    std::vector<ClipSegment> kept;
    kept.reserve(segments.size());
    for (const ClipSegment& segment : segments) {
        if (segment.end_ms <= segment.start_ms)
            continue;
        kept.push_back({segment.start_ms, segment.end_ms, effective_speed(segment.speed)});
    }
    return kept;
}

std::uint64_t round_ms(double value)
{
    // Negated so that NaN, which fails every comparison, ends here too.
    if (!(value > 0))
        return 0;
    // Converting a double too large for the integer type is undefined, so large values stop here,
    // just below 2^63.
    constexpr double top = 9.2e18;
    if (value >= top)
        return static_cast<std::uint64_t>(top);
    return static_cast<std::uint64_t>(std::round(value));
}

namespace {

double length_of(const ClipSegment& segment)
{
    return static_cast<double>(segment.end_ms - segment.start_ms) / segment.speed;
}

std::uint32_t add_saturated(std::uint32_t time, std::uint64_t amount)
{
    // Summed in 64 bits: round_ms gives at most 9.2e18, so adding a 32-bit time can't overflow
    // before the cap is applied.
    const std::uint64_t sum = std::uint64_t{time} + amount;
    constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(sum > top ? top : sum);
}

} // namespace

EditTimeline::EditTimeline(std::span<const ClipSegment> segments)
    : m_segments(kept_segments(segments))
{
    for (const ClipSegment& segment : m_segments)
        m_duration_ms += round_ms(length_of(segment));
}

std::uint32_t EditTimeline::source_time_at(std::uint64_t u) const
{
    double r = static_cast<double>(u);
    for (const ClipSegment& segment : m_segments) {
        const double length = length_of(segment);
        // With segments 0 to 1000 at speed 2 and 3000 to 4000 at speed 1, output time 700 uses up
        // the first one's 500 ms and lands 200 ms into the second, at 3200.
        if (r < length)
            return add_saturated(segment.start_ms, round_ms(r * segment.speed));
        r -= length;
    }
    return m_segments.empty() ? 0 : m_segments.back().end_ms;
}

std::optional<double> EditTimeline::output_time_of(std::uint32_t t) const
{
    double a = 0;
    for (const ClipSegment& segment : m_segments) {
        // The search stops at the first segment that starts after `t`, so it relies on segments in
        // rising recording time.
        if (t < segment.start_ms)
            return std::nullopt;
        // The reverse of the look-up above: in the same example 3200 gives 500 + 200 = 700. A
        // segment's end is not part of it, so 1000 gives none.
        if (t < segment.end_ms)
            return static_cast<double>(round_ms(a + static_cast<double>(t - segment.start_ms) / segment.speed));
        a += length_of(segment);
    }
    return std::nullopt;
}

} // namespace pellix_export::job
