#include "stream/audio_timeline.hpp"

#include <algorithm>

namespace pellix_capture::stream {
namespace {

// -Wpedantic accepts the compiler's 128-bit type only through __extension__.
__extension__ typedef __int128 Int128;

} // namespace

std::int64_t AudioTimeline::duration_ns(std::int64_t frames) const
{
    return static_cast<std::int64_t>(static_cast<Int128>(frames) * 1'000'000'000 / m_rate);
}

std::int64_t AudioTimeline::end_ns() const
{
    return *m_anchor_ns + duration_ns(m_frames);
}

std::int64_t AudioTimeline::place(std::int64_t read_ns, std::int64_t latency_ns, std::int64_t frames)
{
    // A chunk is read only once its last frame was recorded: its first frame is at least the
    // chunk's length old, whatever the estimate says (none yet, or negative for a monitor).
    const std::int64_t own = read_ns - std::max(latency_ns, duration_ns(frames));
    if (!m_anchor_ns || own > end_ns() + gap_ns) {
        // The first chunk, or one after lost data: it starts past the end of what came before.
        m_anchor_ns = own;
        m_frames = 0;
    }
    const std::int64_t at = end_ns();
    m_frames += frames;
    return at;
}

} // namespace pellix_capture::stream
