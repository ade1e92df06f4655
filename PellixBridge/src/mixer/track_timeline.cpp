#include "mixer/track_timeline.hpp"

#include <algorithm>
#include <cmath>

#include <rubberband/RubberBandStretcher.h>

namespace pellix_bridge::mixer {
namespace {

using pellix_core::Result;
using RubberBand::RubberBandStretcher;

constexpr double frames_per_ms = mix_rate / 1000.0;
// A day of frames: no recording reaches it, and anything beyond (or not a number) is held there
// rather than overflowing.
constexpr double frame_limit = 86'400.0 * mix_rate;

std::int64_t frame_of(double ms)
{
    const double frame = ms * frames_per_ms;
    if (!(frame > -frame_limit))
        return static_cast<std::int64_t>(-frame_limit);
    return std::llround(std::min(frame, frame_limit));
}
// Source frames handed to the stretcher at a time.
constexpr std::size_t stretch_block = 1024;
// Blocks of silence in a row fed after a segment's sound that may give nothing before the
// stretcher counts as finished.
constexpr int max_silent_feeds = 64;

} // namespace

std::vector<PlannedSegment> plan_segments(std::span<const MixSegment> segments)
{
    std::vector<PlannedSegment> plan;
    plan.reserve(segments.size());
    for (const MixSegment& segment : segments) {
        const std::int64_t start = frame_of(segment.start_ms);
        const std::int64_t length = std::max<std::int64_t>(frame_of(segment.end_ms) - start, 0);
        // The negation also takes NaN to the floor.
        const double factor = !(segment.speed > 0.01) ? 0.01 : segment.speed;
        const auto output = static_cast<std::uint64_t>(std::llround(static_cast<double>(length) * (1.0 / factor)));
        plan.push_back({.start_frame = start, .length = length, .factor = factor, .output_frames = output});
    }
    return plan;
}

Result<TrackTimeline> TrackTimeline::open(const TrackFile& track, std::span<const MixSegment> segments, float gain)
{
    auto cursor = PELLIX_TRY(SourceCursor::open(track));
    return TrackTimeline(std::move(cursor), plan_segments(segments), gain);
}

TrackTimeline::TrackTimeline(SourceCursor cursor, std::vector<PlannedSegment> plan, float gain)
    : m_cursor(std::move(cursor))
    , m_plan(std::move(plan))
    , m_gain(gain)
{
    for (const PlannedSegment& segment : m_plan)
        m_frames += segment.output_frames;
}

TrackTimeline::TrackTimeline(TrackTimeline&&) noexcept = default;
TrackTimeline& TrackTimeline::operator=(TrackTimeline&&) noexcept = default;
TrackTimeline::~TrackTimeline() = default;

Result<std::size_t> TrackTimeline::read(std::span<float> interleaved)
{
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(interleaved.size() / mix_channels, m_frames - m_position));
    std::size_t done = 0;
    while (done < count) {
        // Segments without output frames are passed over here.
        if (m_segment_output == m_plan[m_segment].output_frames) {
            ++m_segment;
            m_segment_output = 0;
            m_segment_started = false;
            continue;
        }
        if (!m_segment_started)
            start_segment();
        const auto take = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - done, m_plan[m_segment].output_frames - m_segment_output));
        PELLIX_TRY(produce(interleaved.subspan(done * mix_channels, take * mix_channels)));
        m_segment_output += take;
        done += take;
    }
    for (float& sample : interleaved.first(count * mix_channels))
        sample *= m_gain;
    m_position += count;
    return count;
}

void TrackTimeline::start_segment()
{
    m_segment_started = true;
    m_segment_input = 0;
    const PlannedSegment& segment = m_plan[m_segment];
    if (segment.factor == 1.0)
        return;
    const double ratio = 1.0 / segment.factor;
    if (!m_stretcher) {
        // A mono track comes with both channels the same: stretching one and copying it gives
        // the same sound at half the cost (the channels are stretched apart either way).
        m_stretch_channels = m_cursor.mono() ? 1 : mix_channels;
        m_stretcher = std::make_unique<RubberBandStretcher>(mix_rate, m_stretch_channels,
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster
                | RubberBandStretcher::OptionThreadingNever,
            ratio);
    } else {
        m_stretcher->reset();
        m_stretcher->setTimeRatio(ratio);
    }
    m_stretched.clear();
    m_stretched_offset = 0;
    m_silent_feeds = 0;
    // The stretcher's own delay: silence is fed ahead of the sound and as much dropped from the
    // head of what comes out, so the segment's sound starts at its first frame.
    const std::size_t pad = m_stretcher->getPreferredStartPad();
    for (auto& channel : m_planar)
        channel.assign(std::max(pad, stretch_block), 0.0f);
    const float* channels[mix_channels] = {m_planar[0].data(), m_planar[1].data()};
    if (pad > 0)
        m_stretcher->process(channels, pad, false);
    m_discard = m_stretcher->getStartDelay();
}

Result<void> TrackTimeline::produce(std::span<float> interleaved)
{
    if (m_plan[m_segment].factor == 1.0)
        return produce_plain(interleaved);
    return produce_stretched(interleaved);
}

Result<void> TrackTimeline::produce_plain(std::span<float> interleaved)
{
    PELLIX_TRY(m_cursor.read(m_plan[m_segment].start_frame + m_segment_input, interleaved));
    m_segment_input += static_cast<std::int64_t>(interleaved.size() / mix_channels);
    return {};
}

Result<void> TrackTimeline::produce_stretched(std::span<float> interleaved)
{
    std::size_t done = 0;
    const std::size_t wanted = interleaved.size();
    while (done < wanted) {
        if (m_stretched_offset < m_stretched.size()) {
            const std::size_t take = std::min(wanted - done, m_stretched.size() - m_stretched_offset);
            std::copy_n(m_stretched.begin() + static_cast<std::ptrdiff_t>(m_stretched_offset), take,
                interleaved.begin() + static_cast<std::ptrdiff_t>(done));
            m_stretched_offset += take;
            done += take;
            continue;
        }
        if (m_silent_feeds > max_silent_feeds) {
            // The stretcher stopped giving anything: the rest is silence.
            std::fill(interleaved.begin() + static_cast<std::ptrdiff_t>(done), interleaved.end(), 0.0f);
            return {};
        }
        PELLIX_TRY(feed_stretcher());
        take_stretched();
    }
    return {};
}

Result<void> TrackTimeline::feed_stretcher()
{
    const PlannedSegment& segment = m_plan[m_segment];
    const auto left = static_cast<std::size_t>(segment.length - m_segment_input);
    const std::size_t block = std::max<std::size_t>(m_stretcher->getSamplesRequired(), stretch_block);
    const std::size_t count = std::min(block, left);
    m_interleaved_input.resize(count * mix_channels);
    PELLIX_TRY(m_cursor.read(segment.start_frame + m_segment_input, m_interleaved_input));
    // After the segment's sound the stretcher is fed silence rather than told the input ended: in
    // real time it then gives only part of the last window's stretch (a 20 ms segment slowed a
    // hundredfold would last 70 ms and fall silent). The segment takes only its own length.
    const std::size_t fed = count > 0 ? count : block;
    if (count == 0)
        ++m_silent_feeds;
    for (std::size_t c = 0; c < m_stretch_channels; ++c) {
        m_planar[c].assign(fed, 0.0f);
        for (std::size_t i = 0; i < count; ++i)
            m_planar[c][i] = m_interleaved_input[i * mix_channels + c];
    }
    m_segment_input += static_cast<std::int64_t>(count);
    const float* channels[mix_channels] = {m_planar[0].data(), m_planar[mix_channels - 1].data()};
    m_stretcher->process(channels, fed, false);
    return {};
}

void TrackTimeline::take_stretched()
{
    const int available = m_stretcher->available();
    if (available <= 0)
        return;
    m_silent_feeds = 0;
    const auto count = static_cast<std::size_t>(available);
    for (auto& channel : m_planar)
        channel.resize(std::max(channel.size(), count));
    float* channels[mix_channels] = {m_planar[0].data(), m_planar[1].data()};
    const std::size_t got = m_stretcher->retrieve(channels, count);
    const std::size_t dropped = std::min(m_discard, got);
    m_discard -= dropped;
    m_stretched.resize((got - dropped) * mix_channels);
    m_stretched_offset = 0;
    const std::size_t last_channel = m_stretch_channels - 1;
    for (std::size_t i = dropped; i < got; ++i)
        for (std::size_t c = 0; c < mix_channels; ++c)
            m_stretched[(i - dropped) * mix_channels + c] = m_planar[std::min(c, last_channel)][i];
}

} // namespace pellix_bridge::mixer
