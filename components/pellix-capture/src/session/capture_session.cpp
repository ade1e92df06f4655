#include "pellix_capture/session/capture_session.hpp"

#include <atomic>
#include <utility>

#include "pellix_capture/pipeline/stop_relay.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"

namespace pellix_capture::session {
namespace {

using pellix_core::Result;
using pellix_core::domain::TrackKind;
using pellix_core::domain::capture::RecordingRequest;
using pipeline::CapturePipeline;

// A stream that ends by itself is logged here; the relay tells the recorder once, whichever stream
// or writer was first, and the recorder stops the whole recording anyway.
void stream_ended(pipeline::StopRelay& relay, std::string text)
{
    pellix_core::log::warn(pipeline::log_target, "capture stream stopped unexpectedly", {{"message", text}});
    relay.report(std::move(text));
}

Result<std::unique_ptr<stream::AudioStream>> start_audio(const stream::AudioSources& sources,
    const std::shared_ptr<CapturePipeline>& pipeline, const std::shared_ptr<pipeline::StopRelay>& relay)
{
    if (!sources.system_audio && !sources.microphone)
        return nullptr;
    return stream::AudioStream::start(
        sources, [pipeline](TrackKind kind, const pellix_sample& sample) { pipeline->handle_sample(kind, sample); },
        [relay](std::string reason) { stream_ended(*relay, std::move(reason)); });
}

// An audio-only recording asks nothing of the X server, so it also starts where none answers.
Result<CapturePlan> plan_session(const RecordingRequest& request, std::uint32_t capture_fps)
{
    if (std::holds_alternative<pellix_core::domain::recording::CaptureSource::None>(request.source))
        return plan_audio_capture(request);
    const targets::ShareableContent content = PELLIX_TRY(targets::list_shareable_content(desktop_windows_for(request)));
    return plan_capture(request, content, capture_fps);
}

} // namespace

CaptureSession::CaptureSession(std::shared_ptr<CapturePipeline> pipeline, std::unique_ptr<stream::ScreenStream> screen,
    std::unique_ptr<stream::AudioStream> audio, std::optional<CursorTarget> cursor_target)
    : m_pipeline(std::move(pipeline))
    , m_screen(std::move(screen))
    , m_audio(std::move(audio))
    , m_cursor_target(std::move(cursor_target))
{
}

CaptureSession::~CaptureSession()
{
    if (auto stopped = stop(); !stopped)
        pellix_core::log::warn(log_target, "capture did not stop cleanly", {{"err", stopped.error().display()}});
}

Result<void> CaptureSession::stop()
{
    Result<void> outcome;
    if (m_screen) {
        outcome = m_screen->stop();
        m_screen.reset();
    }
    if (m_audio) {
        auto audio_stopped = m_audio->stop();
        m_audio.reset();
        if (outcome && !audio_stopped)
            outcome = std::move(audio_stopped);
    }
    return outcome;
}

Result<CaptureSession> start_session(const RecordingRequest& request, const std::filesystem::path& bundle_dir,
    std::uint32_t capture_fps, std::unique_ptr<pellix_encoder::writer::SampleWriter> camera_writer,
    pipeline::StreamStopFn stream_stop)
{
    CapturePlan plan = PELLIX_TRY(plan_session(request, capture_fps));
    // A writer that cannot write any more (a full disk) stops the recording at once, as a failed
    // stream does, rather than capturing on into nothing until the user stops.
    auto relay = pipeline::StopRelay::create(std::move(stream_stop));
    auto screen_writer = PELLIX_TRY(pellix_encoder::writer::MovieWriter::create(bundle_dir / "recording.mov",
        plan.video,
        pellix_core::domain::capture::AudioTracks{plan.audio.system_audio.has_value(), plan.audio.microphone},
        relay->writer_failure_handler()));

    auto pipeline = std::make_shared<CapturePipeline>(std::move(screen_writer), std::move(camera_writer));

    // The streams' threads hold the pipeline themselves, so a thread let go after a stop that timed
    // out never writes into a released pipeline; with intake off it writes nothing at all.
    // The audio starts once the server hands over sound, seconds later at worst, and the screen's
    // first picture takes its time too (the X connection, shared memory, a warm-up picture: a
    // quarter of a second on a busy machine). One after the other, the movie's picture began that
    // much after its sound, or its sound after its picture. So the screen starts first, in
    // parallel with the audio, and its frames are let through once the sound runs.
    const bool hold_frames = plan.audio.system_audio.has_value() || plan.audio.microphone;
    auto frames_open = std::make_shared<std::atomic<bool>>(!hold_frames);
    std::unique_ptr<stream::ScreenStream> screen;
    if (plan.screen) {
        screen = PELLIX_TRY(stream::ScreenStream::start(
            *plan.screen,
            [pipeline, frames_open](TrackKind kind, const pellix_sample& sample) {
                if (frames_open->load())
                    pipeline->handle_sample(kind, sample);
            },
            [relay](std::string text) { stream_ended(*relay, std::move(text)); }));
    }
    auto audio = PELLIX_TRY(start_audio(plan.audio, pipeline, relay));
    frames_open->store(true);

    // The separately recorded pointer ("cursor.jsonl") is sampled against cursor_target by the
    // recording flow, which starts the sampler once the session runs.
    return CaptureSession(std::move(pipeline), std::move(screen), std::move(audio), std::move(plan.cursor_target));
}

} // namespace pellix_capture::session
