/*
 * Produces a moving NV12 picture and, if asked, a sine tone, both on a schedule counted from one
 * start time taken at construction. Each call to deliver_next waits until the next frame is due,
 * draws its brightness pattern into a reused buffer and hands it to the sink, then sends the tone
 * up to the time of the following frame. Frames are placed by index and sound by sample count, so
 * a frame that is skipped moves neither timeline. The buffers and counters have no lock, so calls
 * must not overlap.
 */
#include "devices/synthetic_source.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <vector>

#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"

namespace pellix_bridge::devices {
namespace {

using pellix_core::time::host_time_ns;
using pellix_core::time::time_of_ns;

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

// Sleeps until `deadline` on the host clock; false when stop was requested first.
bool sleep_until(std::stop_token stop, std::int64_t deadline_ns)
{
    // Nobody else locks this mutex or notifies the condition; they exist because the wait needs
    // them. Only the deadline or the stop token ends it.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // steady_clock is CLOCK_MONOTONIC, the host clock.
    auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns));
    // The predicate is always false, so the wait returns false for a reached deadline and for a
    // stop alike; the second test tells them apart. A deadline already past returns at once.
    return !wake.wait_until(lock, stop, deadline, [] { return false; }) && !stop.stop_requested();
}

class SyntheticSource final : public CaptureSource {
public:
    // A rate of 0 counts as 1, and 25 fps gives a period of 40,000,000 ns. The tone needs both the
    // caller's flag and the spec's.
    SyntheticSource(const SyntheticSpec& spec, bool deliver_tone)
        : m_spec(spec)
        , m_deliver_tone(deliver_tone && spec.tone)
        , m_period_ns(nanoseconds_per_second / std::max<std::uint32_t>(spec.fps, 1))
        , m_chroma_width((spec.width + 1) / 2)
        , m_chroma_height((spec.height + 1) / 2)
        , m_luma(std::size_t{spec.width} * spec.height)
        , m_chroma(std::size_t{m_chroma_width} * 2 * m_chroma_height)
        , m_start_ns(host_time_ns())
    {
        fill_chroma();
    }

    SourceStep deliver_next(std::stop_token stop, const SampleSink& sink) override
    {
        // Counts frames handed over, not places on the schedule, so skipped frames do not bring
        // the end closer. A limit of 0 ends the capture on the first call.
        if (m_spec.fail_after_frames && m_delivered >= *m_spec.fail_after_frames)
            return SourceStep::Ended;
        // A stop during the wait delivers nothing and leaves the schedule where it was.
        if (!sleep_until(stop, frame_time_ns(m_frame)))
            return SourceStep::Continue;
        draw(m_frame);
        sink(SampleKind::Video, frame_sample(m_frame));
        if (m_deliver_tone)
            deliver_tone_until(frame_time_ns(m_frame + 1), sink);
        ++m_delivered;
        skip_late_frames();
        return SourceStep::Continue;
    }

private:
    std::int64_t frame_time_ns(std::uint64_t frame) const
    {
        // Multiplying from the start, rather than adding to the previous time, keeps a late
        // delivery from shifting later frames.
        return m_start_ns + static_cast<std::int64_t>(frame) * m_period_ns;
    }

    // A slow receiver loses frames rather than delaying the capture, as a real camera's would.
    void skip_late_frames()
    {
        std::int64_t now = host_time_ns();
        ++m_frame;
        // Up to one period of lateness is caught up by delivering at once. At 25 fps with frame 4
        // next, due at 160 ms, a clock at 190 ms keeps frame 4; at 250 ms the index becomes 250 /
        // 40 = 6, and 4 and 5 are dropped.
        if (now > frame_time_ns(m_frame) + m_period_ns)
            m_frame = static_cast<std::uint64_t>((now - m_start_ns) / m_period_ns);
    }

    void fill_chroma()
    {
        // A fixed colour ramp; only the brightness pattern moves.
        for (std::uint32_t row = 0; row < m_chroma_height; ++row) {
            std::uint8_t* line = m_chroma.data() + std::size_t{row} * m_chroma_width * 2;
            for (std::uint32_t column = 0; column < m_chroma_width; ++column) {
                // U rises from 64 at the left edge and V falls from 192 at the top; both stay
                // within 64 to 192.
                line[column * 2] = static_cast<std::uint8_t>(64 + column * 128 / std::max<std::uint32_t>(m_chroma_width, 1));
                line[column * 2 + 1] = static_cast<std::uint8_t>(192 - row * 128 / std::max<std::uint32_t>(m_chroma_height, 1));
            }
        }
    }

    // Cheap enough for a tall device at full rate: every row is a copy of one of two lines drawn
    // per frame (bars that scroll, the same with a bright square that travels down), and
    // consecutive frames always differ.
    void draw(std::uint64_t frame)
    {
        const std::uint32_t width = m_spec.width;
        std::vector<std::uint8_t> bars(width);
        // Bars are 64 pixels wide and move left 8 pixels a frame, so the pixel at x = 0 changes
        // from 40 to 180 at frame 8.
        for (std::uint32_t x = 0; x < width; ++x)
            bars[x] = ((x + frame * 8) / 64) % 2 == 0 ? 40 : 180;
        std::vector<std::uint8_t> with_square = bars;
        const std::uint32_t side = std::max<std::uint32_t>(std::min(m_spec.width, m_spec.height) / 8, 1);
        const std::uint32_t left = (width - side) / 2;
        std::fill_n(with_square.begin() + left, side, std::uint8_t{235});
        // The + 1 lets the square touch the bottom edge: at 1280 × 720 its side is 90, so top runs
        // from 0 to 630 and then wraps.
        const std::uint32_t top = static_cast<std::uint32_t>((frame * 4) % (m_spec.height - side + 1));
        for (std::uint32_t row = 0; row < m_spec.height; ++row) {
            const auto& line = row >= top && row < top + side ? with_square : bars;
            std::memcpy(m_luma.data() + std::size_t{row} * width, line.data(), width);
        }
    }

    pellix_sample frame_sample(std::uint64_t frame) const
    {
        const pellix_core::media::VideoPicture picture{
            .width = static_cast<std::int32_t>(m_spec.width),
            .height = static_cast<std::int32_t>(m_spec.height),
            .pixel_format = PELLIX_PIX_NV12,
            .planes = {m_luma.data(), m_chroma.data(), nullptr},
            .strides = {static_cast<std::int32_t>(m_spec.width), static_cast<std::int32_t>(m_chroma_width * 2), 0},
        };
        // Stamped with the time the frame was due, not the moment it was drawn, so wake-up jitter
        // stays out of the timestamps.
        return pellix_core::media::video_sample(time_of_ns(frame_time_ns(frame)), picture, time_of_ns(m_period_ns));
    }

    // The tone is continuous across skipped frames: its times are counted in samples from the start.
    void deliver_tone_until(std::int64_t until_ns, const SampleSink& sink)
    {
        // The total is recomputed from the start each time, so rounding never adds up: at 30 fps
        // the first two frames bring 1599 and then 1600 audio frames. After skipped frames the
        // count simply grows to cover the gap.
        auto target = static_cast<std::uint64_t>((until_ns - m_start_ns) * std::int64_t{synthetic_audio_rate}
                                                 / nanoseconds_per_second);
        if (target <= m_audio_position)
            return;
        const std::uint64_t count = target - m_audio_position;
        m_audio.resize(count * synthetic_audio_channels);
        for (std::uint64_t index = 0; index < count; ++index) {
            // One second holds a whole number of cycles, so taking the position modulo the rate
            // leaves no jump in the wave and keeps the argument of sin small.
            double phase = 2.0 * std::numbers::pi * synthetic_tone_hz
                * static_cast<double>((m_audio_position + index) % synthetic_audio_rate) / synthetic_audio_rate;
            float value = static_cast<float>(0.5 * std::sin(phase));
            for (std::int32_t channel = 0; channel < synthetic_audio_channels; ++channel)
                m_audio[index * synthetic_audio_channels + channel] = value;
        }
        const pellix_time pts = time_of_ns(m_start_ns
            + static_cast<std::int64_t>(m_audio_position * nanoseconds_per_second / synthetic_audio_rate));
        sink(SampleKind::DeviceAudio,
            pellix_core::media::audio_sample(pts,
                {.sample_rate = synthetic_audio_rate,
                    .channels = synthetic_audio_channels,
                    .sample_format = PELLIX_SAMPLE_F32,
                    .frame_count = static_cast<std::int32_t>(count),
                    .data = reinterpret_cast<const std::uint8_t*>(m_audio.data())}));
        // Moved on only after the sink call, because the phase and the timestamp above both need
        // the old position.
        m_audio_position = target;
    }

    SyntheticSpec m_spec;
    bool m_deliver_tone;
    std::int64_t m_period_ns;
    std::uint32_t m_chroma_width;
    std::uint32_t m_chroma_height;
    std::vector<std::uint8_t> m_luma;
    std::vector<std::uint8_t> m_chroma; // interleaved U,V
    std::vector<float> m_audio;
    std::int64_t m_start_ns;
    std::uint64_t m_frame = 0; // index of the next frame on the schedule
    std::uint64_t m_delivered = 0;
    std::uint64_t m_audio_position = 0; // audio frames delivered
};

} // namespace

std::unique_ptr<CaptureSource> make_synthetic_source(const SyntheticSpec& spec, bool deliver_tone)
{
    return std::make_unique<SyntheticSource>(spec, deliver_tone);
}

} // namespace pellix_bridge::devices
