#include "pellix_platform/pulse/audio_timeline.hpp"

#include <algorithm>

namespace pellix_platform::pulse {
namespace {

// -Wpedantic accepts the compiler's 128-bit type only through __extension__.
__extension__ typedef __int128 Int128;

} // namespace

std::int64_t AudioTimeline::duration_ns(std::int64_t frames) const
{
    return static_cast<std::int64_t>(static_cast<Int128>(frames) * 1'000'000'000 / m_rate);
}

std::int64_t AudioTimeline::frames_in(std::int64_t nanoseconds) const
{
    // Rounded up: what is left must end within the bound.
    return static_cast<std::int64_t>((static_cast<Int128>(nanoseconds) * m_rate + 999'999'999) / 1'000'000'000);
}

std::int64_t AudioTimeline::end_ns() const
{
    return *m_anchor_ns + duration_ns(m_frames);
}

std::optional<std::int64_t> AudioTimeline::placed_until() const
{
    if (!m_anchor_ns)
        return std::nullopt;
    return end_ns();
}

AudioTimeline::Placement AudioTimeline::place(
    std::int64_t read_ns, std::int64_t latency_ns, std::int64_t frames, std::int64_t queued_ns)
{
    // A chunk is read only once its last frame was recorded, and after all that was recorded
    // before it: its first frame is at least as old as that, whatever the estimate says (none
    // yet, or negative for a monitor).
    const bool estimated = m_anchor_ns || m_first == FirstChunk::AsEstimated;
    const std::int64_t own = read_ns - std::max({estimated ? latency_ns : 0, queued_ns, duration_ns(frames)});
    if (!m_anchor_ns || own > end_ns() + gap_ns) {
        // The first chunk, or one after lost data: it starts past the end of what came before.
        m_anchor_ns = own;
        m_frames = 0;
    }
    const bool settling = m_first == FirstChunk::AsRead && m_placed < m_rate;
    const std::int64_t at = end_ns();
    const std::int64_t surplus_ns = at + duration_ns(frames) - (read_ns + (settling ? settle_lead_ns : lead_ns));
    const std::int64_t skipped = surplus_ns > 0 ? std::min(frames, frames_in(surplus_ns)) : 0;
    m_frames += frames - skipped;
    m_placed += frames - skipped;
    return Placement{at, skipped};
}

} // namespace pellix_platform::pulse
