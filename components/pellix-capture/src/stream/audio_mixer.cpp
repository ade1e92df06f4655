#include "stream/audio_mixer.hpp"

#include <algorithm>

namespace pellix_capture::stream {
namespace {
// -Wpedantic accepts the compiler's 128-bit type only through __extension__.
__extension__ typedef __int128 Int128;

constexpr std::int64_t ns_per_second = 1'000'000'000;

// Division that rounds to the nearest integer, halves away from zero, for either sign.
std::int64_t divide_rounded(Int128 numerator, Int128 denominator)
{
    const Int128 half = denominator / 2;
    return static_cast<std::int64_t>(numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator);
}

} // namespace

AudioMixer::AudioMixer(std::size_t inputs, int channels, int rate, std::int64_t wait_ns)
    : m_channels(channels)
    , m_rate(rate)
    , m_wait_frames(divide_rounded(static_cast<Int128>(wait_ns) * rate, ns_per_second))
    , m_inputs(inputs)
{
}

std::int64_t AudioMixer::frame_of(std::int64_t pts_ns) const
{
    return divide_rounded(static_cast<Int128>(pts_ns - *m_origin_ns) * m_rate, ns_per_second);
}

std::int64_t AudioMixer::pts_of(std::int64_t frame) const
{
    return *m_origin_ns + divide_rounded(static_cast<Int128>(frame) * ns_per_second, m_rate);
}

void AudioMixer::add(std::size_t input, std::int64_t pts_ns, std::span<const float> samples)
{
    const auto channels = static_cast<std::size_t>(m_channels);
    const auto frames = static_cast<std::int64_t>(samples.size() / channels);
    if (input >= m_inputs.size() || m_inputs[input].retired || frames == 0)
        return;
    if (!m_origin_ns)
        m_origin_ns = pts_ns;
    const std::int64_t start = frame_of(pts_ns);
    const std::int64_t end = start + frames;
    Input& state = m_inputs[input];
    state.reached = std::max(state.reached.value_or(end), end);
    // Frames already handed on cannot be changed any more.
    const std::int64_t first = std::max(start, m_emitted);
    if (first >= end)
        return;
    const auto needed = static_cast<std::size_t>(end - m_emitted) * channels;
    if (m_pending.size() < needed)
        m_pending.resize(needed, 0.0f);
    const auto from = static_cast<std::size_t>(first - start) * channels;
    const auto to = static_cast<std::size_t>(first - m_emitted) * channels;
    for (std::size_t i = 0; from + i < samples.size(); ++i)
        m_pending[to + i] += samples[from + i];
}

void AudioMixer::retire(std::size_t input)
{
    if (input < m_inputs.size())
        m_inputs[input].retired = true;
}

std::int64_t AudioMixer::ready_until() const
{
    if (!m_origin_ns)
        return m_emitted;
    std::optional<std::int64_t> slowest;
    std::int64_t furthest = m_emitted;
    for (const Input& input : m_inputs) {
        furthest = std::max(furthest, input.reached.value_or(m_emitted));
        if (input.retired)
            continue;
        // An input that has sent nothing yet holds the mix at the start.
        const std::int64_t at = input.reached.value_or(m_emitted);
        slowest = slowest ? std::min(*slowest, at) : at;
    }
    // With every input retired, all that was sent is final.
    const std::int64_t held = slowest.value_or(furthest);
    return std::max({held, furthest - m_wait_frames, m_emitted});
}

} // namespace pellix_capture::stream
