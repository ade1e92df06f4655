#include "devices/microphone.hpp"

#include <cstdlib>
#include <optional>
#include <vector>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace pellix_bridge::devices {
namespace {

using pellix_core::CoreError;

constexpr int chunk_frames = microphone_rate / 100;
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
constexpr std::int64_t chunk_ns = chunk_frames * nanoseconds_per_second / microphone_rate;
// Counted sample times that fall further than this behind the clock are moved up to it.
constexpr std::int64_t resync_threshold_ns = 20'000'000;

struct FreeSimple {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

class Microphone final : public CaptureSource {
public:
    explicit Microphone(std::unique_ptr<pa_simple, FreeSimple> stream)
        : m_stream(std::move(stream))
        , m_chunk(chunk_frames * microphone_channels)
    {
    }

    SourceStep deliver_next(std::stop_token stop, const SampleSink& sink) override
    {
        int error = 0;
        // A read waits for one chunk only, so a stop is seen within about 10 ms.
        if (pa_simple_read(m_stream.get(), m_chunk.data(), m_chunk.size() * sizeof(float), &error) < 0)
            return SourceStep::Ended;
        if (stop.stop_requested())
            return SourceStep::Continue;
        pa_usec_t latency = pa_simple_get_latency(m_stream.get(), &error);
        std::int64_t measured_ns = host_time_ns() - static_cast<std::int64_t>(latency) * 1'000 - chunk_ns;
        // The first reads return what the source buffered, up to seconds, before this capture began.
        if (measured_ns < m_opened_ns)
            return SourceStep::Continue;
        std::int64_t start_ns = chunk_start_ns(measured_ns);
        pellix_sample sample{};
        sample.struct_size = sizeof(pellix_sample);
        sample.valid = 1;
        sample.data_ready = 1;
        sample.media_type = PELLIX_MEDIA_AUDIO;
        sample.pts = time_of_ns(start_ns);
        sample.dts = sample.pts;
        sample.duration = time_of_ns(chunk_ns);
        sample.sample_rate = microphone_rate;
        sample.channels = microphone_channels;
        sample.sample_format = PELLIX_SAMPLE_F32;
        sample.frame_count = chunk_frames;
        sample.audio_data = reinterpret_cast<const std::uint8_t*>(m_chunk.data());
        sink(SampleKind::Microphone, sample);
        return SourceStep::Continue;
    }

private:
    // The server hands chunks over in bursts, so a chunk's time is the clock less the stream's
    // latency (`measured`), not the time of the read. Times are then counted in samples, so
    // consecutive chunks join without gaps; a count that falls behind the clock means samples were
    // lost (an overrun), and it jumps forward. It never goes back.
    std::int64_t chunk_start_ns(std::int64_t measured)
    {
        std::int64_t counted = m_next_ns.value_or(measured);
        if (measured - counted > resync_threshold_ns)
            counted = measured;
        m_next_ns = counted + chunk_ns;
        return counted;
    }

    std::unique_ptr<pa_simple, FreeSimple> m_stream;
    std::int64_t m_opened_ns = host_time_ns();
    std::vector<float> m_chunk;
    std::optional<std::int64_t> m_next_ns;
};

} // namespace

pellix_core::Result<std::unique_ptr<CaptureSource>> open_microphone()
{
    const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32NE, .rate = microphone_rate, .channels = microphone_channels};
    // Small fragments: the server hands over each 10 ms chunk as it fills.
    pa_buffer_attr buffering{};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.fragsize = static_cast<std::uint32_t>(chunk_frames * microphone_channels * sizeof(float));
    int error = 0;
    std::unique_ptr<pa_simple, FreeSimple> stream(pa_simple_new(
        nullptr, "Pellix", PA_STREAM_RECORD, nullptr, "Microphone", &spec, nullptr, &buffering, &error));
    if (!stream)
        return std::unexpected(CoreError::platform(pa_strerror(error)));
    return std::make_unique<Microphone>(std::move(stream));
}

} // namespace pellix_bridge::devices
