#include "stream/audio_timeline.hpp"

namespace pellix_capture::stream {
namespace {

// -Wpedantic accepts the compiler's 128-bit type only through __extension__.
__extension__ typedef __int128 Int128;

} // namespace

std::int64_t AudioTimeline::end_ns() const
{
    return *m_anchor_ns + static_cast<std::int64_t>(static_cast<Int128>(m_frames) * 1'000'000'000 / m_rate);
}

std::int64_t AudioTimeline::place(std::int64_t read_ns, std::int64_t latency_ns, std::int64_t frames)
{
    const std::int64_t own = read_ns - latency_ns;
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
