/*
 * Makes the clicks and music of an export block by block. prepare works out the length, opens the
 * music, draws the click and sorts its start frames; read then clears a block, lets add_clicks and
 * add_music add into it and moves the shared position on. Reading runs forward: m_next_click
 * passes over clicks that have ended and does not go back.
 */
#include "mixer/extras_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellix_bridge::mixer {
namespace {

using pellix_core::Result;

// Frame index of `ms` milliseconds, truncated toward zero; times too far out for 64 bits (or not
// numbers) land before the start, where nothing of them is heard.
std::int64_t frame_of(double ms)
{
    const double frame = ms / 1000.0 * mix_rate;
    // Written negated so that NaN fails it too; converting such a value to an integer would be
    // undefined.
    if (!(std::abs(frame) < 9.0e18))
        return std::numeric_limits<std::int64_t>::min() / 2;
    return static_cast<std::int64_t>(frame);
}

// The extras' frame count, none when there are none.
std::optional<std::uint64_t> extras_frames(const ExtrasRequest& request)
{
    if (request.clicks_ms.empty() && !request.music)
        return std::nullopt;
    if (!request.duration_ms || !(*request.duration_ms > 0))
        return std::nullopt;
    // More than 2^32 frames (a day) was never a length an export could have.
    const double frames = *request.duration_ms / 1000.0 * mix_rate;
    if (!(frames < 4'294'967'295.0))
        return std::nullopt;
    // A duration of 1000 ms gives 48,001 frames.
    return static_cast<std::uint64_t>(frames) + 1;
}

} // namespace

PreparedExtras ExtrasSource::prepare(const ExtrasRequest& request, const RandomSource& random, std::uint64_t music_memory)
{
    const auto frames = extras_frames(request);
    if (!frames)
        return {};
    PreparedExtras prepared;
    std::optional<MusicLoop> music;
    if (request.music) {
        auto opened = MusicLoop::open(request.music->path, *frames, music_memory);
        if (opened)
            music = std::move(*opened);
        else
            prepared.warning = std::string(music_left_out_prefix) + opened.error().message();
    }
    std::vector<std::int64_t> starts;
    starts.reserve(request.clicks_ms.size());
    for (const double click : request.clicks_ms)
        starts.push_back(frame_of(click));
    // add_clicks depends on this order to skip ended clicks from the front and to stop at the
    // first one past the block.
    std::ranges::stable_sort(starts);
    prepared.extras = ExtrasSource(*frames, synthesize_click(mix_rate, random), std::move(starts), std::move(music),
        request.music.value_or(MusicRequest{}));
    return prepared;
}

ExtrasSource::ExtrasSource(std::uint64_t frames, std::vector<float> click, std::vector<std::int64_t> click_starts,
    std::optional<MusicLoop> music, MusicRequest music_request)
    : m_frames(frames)
    , m_click(std::move(click))
    , m_click_starts(std::move(click_starts))
    , m_music(std::move(music))
    , m_music_volume(music_request.volume)
    , m_duck_gains(std::move(music_request.duck_gains))
{
}

Result<std::size_t> ExtrasSource::read(std::span<float> interleaved)
{
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(interleaved.size() / mix_channels, m_frames - m_position));
    const auto block = interleaved.first(count * mix_channels);
    // Both sources below add to the block, so whatever the caller's buffer held has to go first.
    std::ranges::fill(block, 0.0f);
    add_clicks(block, m_position, count);
    if (m_music)
        PELLIX_TRY(add_music(block, m_position, count));
    m_position += count;
    return count;
}

void ExtrasSource::add_clicks(std::span<float> interleaved, std::uint64_t first, std::size_t count)
{
    const auto block_start = static_cast<std::int64_t>(first);
    const auto block_end = block_start + static_cast<std::int64_t>(count);
    const auto length = static_cast<std::int64_t>(m_click.size());
    // Clicks that ended before this block never sound again.
    while (m_next_click < m_click_starts.size() && m_click_starts[m_next_click] + length <= block_start)
        ++m_next_click;
    // m_next_click stays put here, since a click may run on into the next block. A click of 1440
    // samples from frame 1000 ends at 2440; in a block from 2048 to 2560 its samples 1048 to 1439
    // play at the block's start. A negative start drops the click's beginning in the same way.
    for (std::size_t c = m_next_click; c < m_click_starts.size() && m_click_starts[c] < block_end; ++c) {
        const std::int64_t start = m_click_starts[c];
        const std::int64_t from = std::max(start, block_start);
        const std::int64_t to = std::min(start + length, block_end);
        for (std::int64_t i = from; i < to; ++i) {
            const float sample = m_click[static_cast<std::size_t>(i - start)];
            const auto at = static_cast<std::size_t>(i - block_start) * mix_channels;
            interleaved[at] += sample;
            interleaved[at + 1] += sample;
        }
    }
}

double ExtrasSource::music_gain(std::uint64_t frame) const
{
    const auto t = static_cast<double>(frame);
    double gain = m_music_volume;
    if (!m_duck_gains.empty()) {
        // Ten gains a second: frame 7200 is position 1.5, so gains of 1.0 and 0.4 at indices 1 and
        // 2 give 0.7. Past the end i0 and i1 are both the last index, their difference is 0 and
        // the last gain holds.
        const double position = t / mix_rate * 10;
        const std::size_t last = m_duck_gains.size() - 1;
        const auto i0 = std::min(static_cast<std::size_t>(position), last);
        const std::size_t i1 = std::min(i0 + 1, last);
        gain = m_music_volume
            * (m_duck_gains[i0] + (position - static_cast<double>(i0)) * (m_duck_gains[i1] - m_duck_gains[i0]));
    }
    const double fade_in = t / (0.5 * mix_rate);
    const double fade_out = (static_cast<double>(m_frames) - t) / (2.0 * mix_rate);
    // The fades overlap when the extras are shorter than about 2.5 s. With 48,001 frames, frame
    // 12,000 has a fade-in of 0.5 and a fade-out of about 0.375, and the smaller applies.
    if (fade_in < 1)
        return gain * std::min(fade_in, fade_out);
    if (fade_out < 1)
        return gain * fade_out;
    return gain;
}

Result<void> ExtrasSource::add_music(std::span<float> interleaved, std::uint64_t first, std::size_t count)
{
    m_music_block.resize(count * mix_channels);
    PELLIX_TRY(m_music->read(m_music_block));
    for (std::size_t i = 0; i < count; ++i) {
        // The gain is worked out from the absolute frame, so fades and ducking run on smoothly
        // across block borders whatever size the caller reads.
        const auto gain = static_cast<float>(music_gain(first + i));
        interleaved[i * mix_channels] += m_music_block[i * mix_channels] * gain;
        interleaved[i * mix_channels + 1] += m_music_block[i * mix_channels + 1] * gain;
    }
    return {};
}

} // namespace pellix_bridge::mixer
