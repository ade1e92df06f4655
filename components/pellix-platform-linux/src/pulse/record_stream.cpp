#include "pellix_platform/pulse/record_stream.hpp"

#include <algorithm>
#include <cstring>

#include <pulse/stream.h>

#include "pellix_core/time/host_clock.hpp"
#include "pulse/event_loop.hpp"

namespace pellix_platform::pulse {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// Small fragments keep the latency of the samples low and their times fine-grained.
constexpr pa_usec_t fragment_usec = 10'000;

} // namespace

struct RecordStream::Impl {
    Impl(const Connection::State& connection_state, int channel_count, ChunkFn chunk, FailureFn failure)
        : connection(connection_state)
        , channels(channel_count)
        , on_chunk(std::move(chunk))
        , on_failure(std::move(failure))
    {
    }

    const Connection::State& connection;
    const int channels;
    const ChunkFn on_chunk;
    const FailureFn on_failure;
    // The members below are guarded by the loop lock.
    pa_stream* stream = nullptr;
    // Set once the stream records: failures before that are open()'s to report.
    bool recording = false;
    bool ended = false;
    // Reused for every chunk, so that the callback does not allocate once it is large enough.
    std::vector<float> buffer;

    void end_with(std::string reason)
    {
        if (ended)
            return;
        ended = true;
        if (on_failure)
            on_failure(std::move(reason));
    }

    std::int64_t latency_ns() const
    {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &usec, &negative) < 0 || negative != 0)
            return 0;
        return static_cast<std::int64_t>(usec) * 1000;
    }

    std::int64_t duration_ns(std::size_t bytes) const
    {
        const auto frames = static_cast<std::int64_t>(bytes / sizeof(float) / static_cast<std::size_t>(channels));
        return frames * 1'000'000'000 / record_rate;
    }

    void deliver(const void* data, std::size_t bytes, std::int64_t read_ns, std::int64_t latency, std::int64_t queued)
    {
        const std::size_t values = bytes / sizeof(float) / static_cast<std::size_t>(channels) * channels;
        if (values == 0 || !on_chunk)
            return;
        // Copied so that the floats are aligned whatever the server's block layout.
        buffer.resize(values);
        std::memcpy(buffer.data(), data, values * sizeof(float));
        on_chunk(RecordedChunk{std::span<const float>(buffer), channels, read_ns, latency, queued});
    }

    static void on_state(pa_stream* s, void* userdata) noexcept
    {
        auto* self = static_cast<Impl*>(userdata);
        wake_waiter(self->connection.loop);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (self->recording && !PA_STREAM_IS_GOOD(state))
            self->end_with(call_error(self->connection, "audio stream ended").message());
    }

    static void on_read(pa_stream* s, std::size_t, void* userdata) noexcept
    {
        auto* self = static_cast<Impl*>(userdata);
        // Only what is there now: a loop that chased data arriving meanwhile would keep the loop
        // lock from the threads that wait for it.
        std::size_t readable = pa_stream_readable_size(s);
        while (readable > 0 && readable != static_cast<std::size_t>(-1)) {
            const std::int64_t read_ns = pellix_core::time::host_time_ns();
            // Asked before the peek: the age of the next frame to be read, the chunk's first. It
            // is at least as old as all that waits to be read, which some sources (a null source,
            // a monitor) leave out of their estimate.
            const std::int64_t queued = self->duration_ns(readable);
            const std::int64_t latency = std::max(self->latency_ns(), queued);
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                self->end_with(call_error(self->connection, "pa_stream_peek").message());
                return;
            }
            if (bytes == 0)
                return;
            readable -= std::min(readable, bytes);
            // A hole (no data) is skipped: the next chunk's own time tells where it belongs.
            if (data != nullptr && !self->ended)
                self->deliver(data, bytes, read_ns, latency, queued);
            pa_stream_drop(s);
        }
    }
};

RecordStream::RecordStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

RecordStream::~RecordStream()
{
    close();
}

Result<std::unique_ptr<RecordStream>> RecordStream::open(Connection& connection, const RecordSource& source,
    int channels, std::string_view stream_name, ChunkFn on_chunk, FailureFn on_failure,
    std::chrono::steady_clock::time_point deadline)
{
    const Connection::State& state = connection.state();
    std::unique_ptr<RecordStream> stream(
        new RecordStream(std::make_unique<Impl>(state, channels, std::move(on_chunk), std::move(on_failure))));
    Impl& impl = *stream->m_impl;

    LoopLock lock(state.loop);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, record_rate, static_cast<std::uint8_t>(channels)};
    pa_channel_map map;
    if (!pa_sample_spec_valid(&spec) || pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT) == nullptr)
        return std::unexpected(CoreError::invalid_input("unsupported channel count " + std::to_string(channels)));
    const std::string name(stream_name);
    impl.stream = pa_stream_new(state.context, name.c_str(), &spec, &map);
    if (impl.stream == nullptr)
        return std::unexpected(call_error(state, "pa_stream_new"));
    if (source.sink_input && pa_stream_set_monitor_stream(impl.stream, *source.sink_input) < 0)
        return std::unexpected(call_error(state, "pa_stream_set_monitor_stream"));
    pa_stream_set_state_callback(impl.stream, Impl::on_state, &impl);
    pa_stream_set_read_callback(impl.stream, Impl::on_read, &impl);

    pa_buffer_attr attributes;
    std::memset(&attributes, 0xFF, sizeof attributes);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragment_usec, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(impl.stream, source.source.c_str(), &attributes, flags) < 0)
        return std::unexpected(call_error(state, "pa_stream_connect_record"));

    pa_stream* raw = impl.stream;
    const WaitEnd end = wait_locked(state, deadline, [raw] {
        const pa_stream_state_t now = pa_stream_get_state(raw);
        return now == PA_STREAM_READY || !PA_STREAM_IS_GOOD(now);
    });
    if (end == WaitEnd::TimedOut)
        return std::unexpected(CoreError::platform("pa_stream_connect_record: the audio server did not answer in time"));
    if (end == WaitEnd::ContextFailed || pa_stream_get_state(raw) != PA_STREAM_READY)
        return std::unexpected(call_error(state, "pa_stream_connect_record"));
    impl.recording = true;
    return stream;
}

void RecordStream::close()
{
    if (!m_impl || m_impl->stream == nullptr)
        return;
    // Callbacks run with the loop lock held, so once it is ours none is running.
    LoopLock lock(m_impl->connection.loop);
    pa_stream* stream = m_impl->stream;
    m_impl->stream = nullptr;
    m_impl->ended = true;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

} // namespace pellix_platform::pulse
