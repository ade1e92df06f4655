#include "pellix_capture/stream/audio_stream.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <span>
#include <thread>
#include <vector>

#include "pellix_core/log/log.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_platform/pulse/audio_timeline.hpp"
#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/record_stream.hpp"
#include "pellix_platform/pulse/server_info.hpp"
#include "pellix_platform/pulse/source_timeline.hpp"
#include "pellix_platform/pulse/stream_list.hpp"
#include "stream/audio_mixer.hpp"
#include "stream/sink_input_identity.hpp"

namespace pellix_capture::stream {
namespace {

using namespace std::chrono_literals;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_platform::pulse::AudioTimeline;
using pellix_platform::pulse::Connection;
using pellix_platform::pulse::RecordedChunk;
using pellix_platform::pulse::RecordSource;
using pellix_platform::pulse::RecordStream;
using Deadline = std::chrono::steady_clock::time_point;

constexpr std::string_view log_target = "pellix_capture::session";
constexpr auto start_bound = 10s;
// The output's monitor on the test server hands over its first sound up to two seconds after the
// stream records; a source that stays silent longer (nothing rendered, a suspended device) is
// recorded from whenever it starts.
constexpr auto first_sound_bound = 3s;
// What the stop waits for the sound heard before it; the monitor hands it over 0.35 to 0.7 s late.
constexpr auto last_sound_bound = 1500ms;
constexpr auto poll_period = 5ms;
constexpr int system_channels = 2;
constexpr int microphone_channels = 1;
constexpr std::int64_t ns_per_second = 1'000'000'000;
// How long the mix of an application's streams waits for a stream that lags behind the others.
constexpr std::int64_t mix_wait_ns = 100'000'000;

std::int64_t frames_of(const RecordedChunk& chunk)
{
    return static_cast<std::int64_t>(chunk.samples.size() / static_cast<std::size_t>(chunk.channels));
}

std::span<const float> kept_samples(const RecordedChunk& chunk, const AudioTimeline::Placement& placed)
{
    return chunk.samples.subspan(
        static_cast<std::size_t>(placed.skipped_frames) * static_cast<std::size_t>(chunk.channels));
}

std::chrono::milliseconds left_until(Deadline deadline)
{
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

} // namespace

struct AudioStream::Impl {
    Impl(AudioSampleFn sample, AudioStopFn stop)
        : on_sample(std::move(sample))
        , on_stop(std::move(stop))
    {
    }

    const AudioSampleFn on_sample;
    const AudioStopFn on_stop;
    // Declared before the streams, which must close before it goes.
    std::unique_ptr<Connection> connection;
    std::vector<std::unique_ptr<RecordStream>> streams;

    // The members below belong to the event thread (or to a thread under an EventHold).
    bool ended = false;
    // Sound from before this host time is left out, and none is handed on until it is set: the
    // recording starts once the server records, not before with a hole at the start.
    std::optional<std::int64_t> deliver_from;
    // The streams of the default output's monitor and of the input, whose timelines tell how far
    // their sound has come.
    bool records_system = false;
    bool records_microphone = false;
    AudioTimeline system_timeline{audio_rate, AudioTimeline::FirstChunk::AsRead};
    // Set by the rule for the input's kind before its stream opens.
    AudioTimeline microphone_timeline{audio_rate};
    std::vector<AudioTimeline> app_timelines;
    std::optional<AudioMixer> app_mix;

    void deliver(TrackKind kind, std::int64_t pts_ns, std::span<const float> samples, int channels) const
    {
        if (!deliver_from)
            return;
        // A chunk that reaches across the start keeps its frames from the start on, timed from
        // there, so that the times still only go forward.
        if (pts_ns < *deliver_from) {
            const std::int64_t early_frames =
                ((*deliver_from - pts_ns) * audio_rate + ns_per_second - 1) / ns_per_second;
            const std::size_t early_values =
                static_cast<std::size_t>(early_frames) * static_cast<std::size_t>(channels);
            if (early_values >= samples.size())
                return;
            samples = samples.subspan(early_values);
            pts_ns += early_frames * ns_per_second / audio_rate;
        }
        const auto frames = static_cast<std::int32_t>(samples.size() / static_cast<std::size_t>(channels));
        on_sample(kind,
            pellix_core::media::audio_sample(pellix_core::time::time_of_ns(pts_ns),
                {.sample_rate = audio_rate,
                    .channels = channels,
                    .sample_format = PELLIX_SAMPLE_F32,
                    .frame_count = frames,
                    .data = reinterpret_cast<const std::uint8_t*>(samples.data())}));
    }

    void end(std::string reason)
    {
        if (ended)
            return;
        ended = true;
        pellix_core::log::warn(log_target, "audio stream stopped unexpectedly", {{"err", reason}});
        if (on_stop)
            on_stop(std::move(reason));
    }

    void on_direct_chunk(TrackKind kind, AudioTimeline& timeline, const RecordedChunk& chunk)
    {
        if (ended)
            return;
        const auto placed = timeline.place(chunk.read_ns, chunk.latency_ns, frames_of(chunk), chunk.queued_ns);
        if (placed.skipped_frames == frames_of(chunk))
            return;
        deliver(kind, placed.at_ns, kept_samples(chunk, placed), chunk.channels);
    }

    void on_app_chunk(std::size_t input, const RecordedChunk& chunk)
    {
        if (ended)
            return;
        const auto placed = app_timelines[input].place(chunk.read_ns, chunk.latency_ns, frames_of(chunk), chunk.queued_ns);
        if (placed.skipped_frames == frames_of(chunk))
            return;
        app_mix->add(input, placed.at_ns, kept_samples(chunk, placed));
        drain_app_mix();
    }

    void on_app_stream_end(std::size_t input, std::string reason)
    {
        // An application closes its streams as it likes (a ring tone ends); only a lost server
        // ends the recording.
        if (connection->connected()) {
            pellix_core::log::info(log_target, "application audio stream ended", {{"err", reason}});
            app_mix->retire(input);
            drain_app_mix();
            return;
        }
        end(std::move(reason));
    }

    void drain_app_mix()
    {
        app_mix->drain([this](std::int64_t pts, std::span<const float> samples) {
            deliver(TrackKind::SystemAudio, pts, samples, system_channels);
        });
    }

    Result<void> open(const RecordSource& source, int channels, std::string_view name, RecordStream::ChunkFn on_chunk,
        RecordStream::FailureFn on_failure, Deadline deadline)
    {
        auto stream = PELLIX_TRY(RecordStream::open(
            *connection, source, channels, name, std::move(on_chunk), std::move(on_failure), deadline));
        streams.push_back(std::move(stream));
        return {};
    }

    Result<void> open_all_apps(const pellix_platform::pulse::ServerInfo& info, Deadline deadline)
    {
        if (info.default_sink.empty())
            return std::unexpected(CoreError::not_found("no audio output"));
        const std::string monitor
            = PELLIX_TRY(pellix_platform::pulse::monitor_source_of_sink(*connection, info.default_sink, deadline));
        PELLIX_TRY(open(
            RecordSource{monitor, std::nullopt}, system_channels, "system audio",
            [this](const RecordedChunk& chunk) { on_direct_chunk(TrackKind::SystemAudio, system_timeline, chunk); },
            [this](std::string reason) { end(std::move(reason)); }, deadline));
        const Connection::EventHold hold(*connection);
        records_system = true;
        return {};
    }

    Result<void> open_one_app(const std::string& bundle_id, Deadline deadline)
    {
        const auto inputs = PELLIX_TRY(pellix_platform::pulse::sink_inputs(*connection, deadline));
        const auto entries = pellix_platform::identity::DesktopEntries::installed();
        std::vector<pellix_platform::pulse::SinkInput> own;
        for (const auto& input : inputs) {
            if (plays_for(input, bundle_id, entries))
                own.push_back(input);
        }
        if (own.empty())
            return std::unexpected(CoreError::not_found(bundle_id + " is not running"));

        app_timelines.assign(own.size(), AudioTimeline(audio_rate, AudioTimeline::FirstChunk::AsRead));
        app_mix.emplace(own.size(), system_channels, audio_rate, mix_wait_ns);
        std::optional<CoreError> failure;
        std::size_t recording = 0;
        for (std::size_t i = 0; i < own.size(); ++i) {
            Result<void> opened = open_app_stream(own[i], i, deadline);
            if (opened) {
                ++recording;
                continue;
            }
            // A stream may have ended since it was listed: the others are still the application.
            failure = std::move(opened).error();
            const Connection::EventHold hold(*connection);
            app_mix->retire(i);
        }
        if (recording == 0)
            return std::unexpected(*failure);
        return {};
    }

    Result<void> open_app_stream(const pellix_platform::pulse::SinkInput& input, std::size_t slot, Deadline deadline)
    {
        const std::string monitor
            = PELLIX_TRY(pellix_platform::pulse::monitor_source_of_sink(*connection, input.sink, deadline));
        return open(RecordSource{monitor, input.index}, system_channels, "application audio",
            [this, slot](const RecordedChunk& chunk) { on_app_chunk(slot, chunk); },
            [this, slot](std::string reason) { on_app_stream_end(slot, std::move(reason)); }, deadline);
    }

    Result<void> open_microphone(const pellix_platform::pulse::ServerInfo& info, Deadline deadline)
    {
        if (info.default_source.empty())
            return std::unexpected(CoreError::not_found("no microphone"));
        AudioTimeline timeline = PELLIX_TRY(
            pellix_platform::pulse::timeline_for_source(*connection, info.default_source, audio_rate, deadline));
        {
            const Connection::EventHold hold(*connection);
            microphone_timeline = timeline;
        }
        PELLIX_TRY(open(
            RecordSource{info.default_source, std::nullopt}, microphone_channels, "microphone",
            [this](const RecordedChunk& chunk) { on_direct_chunk(TrackKind::Microphone, microphone_timeline, chunk); },
            [this](std::string reason) { end(std::move(reason)); }, deadline));
        const Connection::EventHold hold(*connection);
        records_microphone = true;
        return {};
    }

    // Whether every source has placed sound up to `until` (with none, any sound at all): the
    // output's monitor, the input, and one of the application's streams, as its others may be
    // paused and play nothing. An application that plays nothing at all holds the start and the
    // stop up to their bounds: its streams, like the output's monitor, hand over nothing for a
    // second or more after they open, and that sound is the recording's start.
    bool sound_reached(std::optional<std::int64_t> until) const
    {
        const auto reached = [until](const AudioTimeline& timeline) {
            const std::optional<std::int64_t> placed = timeline.placed_until();
            return placed && (!until || *placed >= *until);
        };
        return (!records_system || reached(system_timeline)) && (!records_microphone || reached(microphone_timeline)) &&
            (app_timelines.empty() || std::ranges::any_of(app_timelines, reached));
    }

    // Polls, as the server's callbacks cannot wake this thread without taking the loop lock it
    // would be waiting under; gives up when the stream ended or at `deadline`.
    void wait_for_sound(std::optional<std::int64_t> until, Deadline deadline) const
    {
        for (;;) {
            {
                const Connection::EventHold hold(*connection);
                if (ended || sound_reached(until))
                    return;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(poll_period);
        }
    }

    void close()
    {
        for (auto& stream : streams)
            stream->close();
        streams.clear();
        connection.reset();
    }
};

AudioStream::AudioStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

AudioStream::~AudioStream()
{
    if (!m_impl->connection)
        return;
    if (m_impl->connection->on_event_thread()) {
        // Closing would wait for the very callback that is running.
        pellix_core::log::error(log_target, "audio stream destroyed from its own callback");
        std::terminate();
    }
    m_impl->close();
}

Result<std::unique_ptr<AudioStream>> AudioStream::start(
    const AudioSources& sources, AudioSampleFn on_sample, AudioStopFn on_stop)
{
    const Deadline deadline = std::chrono::steady_clock::now() + start_bound;
    std::unique_ptr<AudioStream> stream(
        new AudioStream(std::make_unique<Impl>(std::move(on_sample), std::move(on_stop))));
    Impl& impl = *stream->m_impl;
    impl.connection = PELLIX_TRY(Connection::connect("Pellix", left_until(deadline)));
    const auto info = PELLIX_TRY(pellix_platform::pulse::server_info(*impl.connection, deadline));
    if (sources.system_audio) {
        const auto* app = std::get_if<OneApp>(&*sources.system_audio);
        PELLIX_TRY(app != nullptr ? impl.open_one_app(app->bundle_id, deadline) : impl.open_all_apps(info, deadline));
    }
    if (sources.microphone)
        PELLIX_TRY(impl.open_microphone(info, deadline));
    impl.wait_for_sound(std::nullopt, std::min(std::chrono::steady_clock::now() + first_sound_bound, deadline));
    const Connection::EventHold hold(*impl.connection);
    impl.deliver_from = pellix_core::time::host_time_ns();
    return stream;
}

Result<void> AudioStream::stop()
{
    if (!m_impl->connection)
        return {};
    if (m_impl->connection->on_event_thread())
        return std::unexpected(CoreError::invalid_input("audio capture cannot be stopped from its own callback"));
    m_impl->wait_for_sound(
        pellix_core::time::host_time_ns(), std::chrono::steady_clock::now() + last_sound_bound);
    m_impl->close();
    return {};
}

} // namespace pellix_capture::stream
