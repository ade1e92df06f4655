#include "devices/microphone.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_platform/pulse/audio_timeline.hpp"
#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/record_stream.hpp"
#include "pellix_platform/pulse/server_info.hpp"
#include "pellix_platform/pulse/source_timeline.hpp"

namespace pellix_bridge::devices {
namespace {

using namespace std::chrono_literals;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_platform::pulse::AudioTimeline;
using pellix_platform::pulse::Connection;
using pellix_platform::pulse::RecordedChunk;
using pellix_platform::pulse::RecordSource;
using pellix_platform::pulse::RecordStream;

static_assert(microphone_rate == pellix_platform::pulse::record_rate);

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
constexpr auto start_bound = 10s;
// Sound waits here between the server's thread and the capture's; beyond this much (the capture
// thread held up for seconds) the oldest goes, so memory stays bounded.
constexpr std::int64_t queued_frames_limit = 2 * microphone_rate;
// How long one wait for sound lasts before the stop is looked at again.
constexpr auto wait_period = 20ms;

struct PlacedChunk {
    std::int64_t at_ns = 0;
    std::vector<float> samples;
};

// What the server's event thread hands to the capture thread.
struct Handover {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<PlacedChunk> chunks; // guarded by mutex
    std::int64_t queued_frames = 0; // guarded by mutex
    bool ended = false; // guarded by mutex
};

class Microphone final : public CaptureSource {
public:
    ~Microphone() override
    {
        // The stream's functions point into this object: none may run once it starts to go.
        if (m_stream)
            m_stream->close();
    }

    static Result<std::unique_ptr<Microphone>> open()
    {
        const auto deadline = std::chrono::steady_clock::now() + start_bound;
        std::unique_ptr<Microphone> microphone(new Microphone());
        microphone->m_connection = PELLIX_TRY(Connection::connect("Pellix", start_bound));
        const auto info = PELLIX_TRY(pellix_platform::pulse::server_info(*microphone->m_connection, deadline));
        if (info.default_source.empty())
            return std::unexpected(CoreError::not_found("no microphone"));
        // No stream runs yet to read it.
        microphone->m_timeline = PELLIX_TRY(pellix_platform::pulse::timeline_for_source(
            *microphone->m_connection, info.default_source, microphone_rate, deadline));
        Microphone* self = microphone.get();
        microphone->m_stream = PELLIX_TRY(RecordStream::open(*microphone->m_connection,
            RecordSource{info.default_source, std::nullopt}, microphone_channels, "Microphone",
            [self](const RecordedChunk& chunk) { self->on_chunk(chunk); }, [self](std::string) { self->on_end(); },
            deadline));
        return microphone;
    }

    SourceStep deliver_next(std::stop_token stop, const SampleSink& sink) override
    {
        std::unique_lock lock(m_handover.mutex);
        const auto has_news = [this] { return !m_handover.chunks.empty() || m_handover.ended; };
        if (!m_handover.ready.wait_for(lock, wait_period, has_news))
            return SourceStep::Continue;
        if (m_handover.chunks.empty())
            return SourceStep::Ended;
        PlacedChunk chunk = std::move(m_handover.chunks.front());
        m_handover.chunks.pop_front();
        m_handover.queued_frames -= static_cast<std::int64_t>(chunk.samples.size()) / microphone_channels;
        lock.unlock();
        if (stop.stop_requested())
            return SourceStep::Continue;
        sink(SampleKind::Microphone,
            pellix_core::media::audio_sample(pellix_core::time::time_of_ns(chunk.at_ns),
                {.sample_rate = microphone_rate,
                    .channels = microphone_channels,
                    .sample_format = PELLIX_SAMPLE_F32,
                    .frame_count = static_cast<std::int32_t>(chunk.samples.size() / microphone_channels),
                    .data = reinterpret_cast<const std::uint8_t*>(chunk.samples.data())}));
        return SourceStep::Continue;
    }

private:
    Microphone() = default;

    // On the server's event thread.
    void on_chunk(const RecordedChunk& chunk)
    {
        const auto frames = static_cast<std::int64_t>(chunk.samples.size()) / chunk.channels;
        const AudioTimeline::Placement placed = m_timeline.place(chunk.read_ns, chunk.latency_ns, frames, chunk.queued_ns);
        // The first reads return what the source held before this capture began, up to seconds:
        // the sound starts at the open, as a screen recording's starts at its start.
        std::int64_t at_ns = placed.at_ns;
        std::int64_t skipped = placed.skipped_frames;
        if (at_ns < m_opened_ns) {
            const std::int64_t early
                = ((m_opened_ns - at_ns) * microphone_rate + nanoseconds_per_second - 1) / nanoseconds_per_second;
            skipped += early;
            at_ns += early * nanoseconds_per_second / microphone_rate;
        }
        if (skipped >= frames)
            return;
        PlacedChunk kept{at_ns,
            std::vector<float>(chunk.samples.begin() + skipped * chunk.channels, chunk.samples.end())};
        std::lock_guard lock(m_handover.mutex);
        m_handover.queued_frames += frames - skipped;
        m_handover.chunks.push_back(std::move(kept));
        while (m_handover.queued_frames > queued_frames_limit) {
            m_handover.queued_frames
                -= static_cast<std::int64_t>(m_handover.chunks.front().samples.size()) / microphone_channels;
            m_handover.chunks.pop_front();
        }
        m_handover.ready.notify_one();
    }

    void on_end()
    {
        std::lock_guard lock(m_handover.mutex);
        m_handover.ended = true;
        m_handover.ready.notify_one();
    }

    const std::int64_t m_opened_ns = pellix_core::time::host_time_ns();
    // The event thread's own once the stream opened; set by the rule for the input's kind before.
    AudioTimeline m_timeline{microphone_rate};
    Handover m_handover;
    // Declared before the stream, which must close before it goes.
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<RecordStream> m_stream;
};

} // namespace

pellix_core::Result<std::unique_ptr<CaptureSource>> open_microphone()
{
    auto microphone = PELLIX_TRY(Microphone::open());
    return std::unique_ptr<CaptureSource>(std::move(microphone));
}

} // namespace pellix_bridge::devices
