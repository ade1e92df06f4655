/*
 * Runs one recording at a time through the modes idle, active and finishing, all guarded by
 * m_mutex. begin() installs a running capture, pause() and resume() mark intervals in its
 * pipeline, and stop() takes the recording out, finishes its movies and files without the mutex,
 * then returns to idle. Each change publishes a status once the mutex is released, and a stop also
 * publishes its outcome. A capture that ends by itself comes in through stream_stop_handler(),
 * which runs the same stop on a thread of its own.
 */
#include "pellix_capture/recorder/recorder.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"
#include "pellix_storage/project/bundle_files.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::sync::NamedMutex;
using pellix_encoder::writer::SampleWriter;
using pellix_encoder::writer::WrittenTracks;
namespace app_event = pellix_core::events::app_event;
namespace bundle_files = pellix_storage::project;

constexpr std::string_view session_log_target = "pellix_capture::session";
constexpr std::string_view nothing_captured = "nothing was captured; check Screen Recording permission";
constexpr std::string_view not_recording = "not recording";

constexpr std::int64_t nanoseconds_per_millisecond = 1'000'000;

// Limits a count to what 32 bits hold instead of letting the cast wrap: -5 becomes 0, and
// 5,000,000,000 becomes 4,294,967,295.
std::uint32_t saturated_milliseconds(std::int64_t milliseconds)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

RecordingKind kind_of(const RecordingRequest& request)
{
    return std::holds_alternative<CaptureSource::None>(request.source) ? RecordingKind::Call : RecordingKind::Screen;
}

// What finishing the movies gave.
struct FinishedMovies {
    WrittenTracks tracks;
    bool webcam = false;
    std::uint32_t duration_ms = 0;
};

// Pairs the error for the caller with the fact that discard_failed_bundle needs to choose between
// keeping and deleting the bundle.
struct CaptureFailure {
    CoreError error;
    // At least one sample reached the screen writer, so "recording.mov" may hold what recovery
    // can restore.
    bool samples_written = false;
};

// A camera writer that never received a frame has nothing worth keeping; one that did is finished
// at the screen movie's end, so that both movies share one length.
bool finish_camera(std::unique_ptr<SampleWriter> camera, bool started, std::int64_t end_ns,
    const std::filesystem::path& bundle_path)
{
    if (!camera)
        return false;
    if (!started) {
        // The writer is released before its file is removed. A failed removal is ignored, since
        // the result is "no webcam" either way.
        camera.reset();
        std::error_code ignored;
        std::filesystem::remove(bundle_path / bundle_files::camera_movie_file, ignored);
        return false;
    }
    Result<WrittenTracks> finished = camera->finish(end_ns);
    if (!finished) {
        pellix_core::log::warn(pipeline::log_target, "webcam recording could not be saved",
            {{"err", finished.error().display()}});
        return false;
    }
    // The pipeline appends camera frames as the screen track, so this flag tells whether the
    // camera movie got a picture.
    return finished->screen;
}

// Closes the pipeline to new samples, takes both writers out of it and finishes them at one common
// end time. A camera problem only costs the webcam movie; a problem with the screen movie fails
// the whole recording.
std::expected<FinishedMovies, CaptureFailure> finish_movies(
    pipeline::CapturePipeline& pipeline, std::int64_t stop_ns, const std::filesystem::path& bundle_path)
{
    std::unique_ptr<SampleWriter> screen;
    std::unique_ptr<SampleWriter> camera;
    bool camera_started = false;
    std::int64_t session_start = 0;
    std::int64_t end_ns = 0;
    {
        pipeline::CapturePipeline::Locked locked = pipeline.lock();
        locked.stop_intake();
        // Checked before the session start: a writer that failed to start leaves no session start
        // either, and the general message about nothing being captured would then hide the real
        // cause.
        if (std::optional<std::string> stored = locked.stored_error())
            return std::unexpected(CaptureFailure{CoreError::platform(std::move(*stored)), false});
        std::optional<std::int64_t> start = locked.session_start();
        if (!start)
            return std::unexpected(CaptureFailure{CoreError::platform(std::string(nothing_captured)), false});
        session_start = *start;
        // The session start was found under this same lock, so end_time() has a value here. It has
        // already taken out the pauses and is never earlier than the start.
        end_ns = locked.end_time(stop_ns).value_or(session_start);
        screen = locked.take_screen_writer();
        if (!screen)
            return std::unexpected(CaptureFailure{CoreError::platform("already finished"), true});
        camera = locked.take_camera_writer();
        camera_started = locked.camera_started();
    }
    // The writers are the recorder's alone now and intake is off: finishing them (up to a minute
    // each) needs no pipeline lock, which would only hold up the capture threads still draining.
    FinishedMovies movies;
    movies.webcam = finish_camera(std::move(camera), camera_started, end_ns, bundle_path);
    // Division drops the fraction: a start of 5,000,000,000 ns and an end of 7,500,900,000 ns give
    // 2,500 ms. Pauses need no further subtraction, as the end time already leaves them out.
    movies.duration_ms = saturated_milliseconds((end_ns - session_start) / nanoseconds_per_millisecond);
    Result<WrittenTracks> tracks = screen->finish(end_ns);
    if (!tracks)
        return std::unexpected(CaptureFailure{std::move(tracks).error(), true});
    movies.tracks = *tracks;
    return movies;
}

bool holds_media(const std::filesystem::path& movie)
{
    std::error_code error;
    // The error must be looked at last: on failure file_size returns the largest possible value,
    // which would pass the test for being above zero.
    return std::filesystem::is_regular_file(movie, error) && std::filesystem::file_size(movie, error) > 0 && !error;
}

// Decision of a failed capture: a bundle in which nothing was captured goes; one whose movie got
// samples stays with its marker, for recovery at the next start.
void discard_failed_bundle(const std::filesystem::path& bundle_path, const CaptureFailure& failure)
{
    if (failure.samples_written && holds_media(bundle_path / bundle_files::screen_movie_file)) {
        pellix_core::log::warn(log_target, "recording kept for recovery",
            {{"err", failure.error.display()}, {"bundle", bundle_path.string()}});
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(bundle_path, ignored);
}

} // namespace

RunningCapture::~RunningCapture() = default;

// Everything known about the recording in progress. Its times come from the steady clock and serve
// only the elapsed time in the status; the saved duration is worked out from the pipeline's host
// times instead.
struct Recorder::ActiveRecording {
    RecordingId id;
    RecordingKind kind = RecordingKind::Screen;
    std::string title;
    std::filesystem::path bundle_path;
    RecordingRequest request;
    std::chrono::steady_clock::time_point started;
    // The finished pauses.
    std::chrono::steady_clock::duration paused_total{};
    // Set while paused.
    std::optional<std::chrono::steady_clock::time_point> pause_start;
    // Declared last so that it goes first: the capture stops before the rest is released.
    std::unique_ptr<RunningCapture> capture;

    // Run time less all pauses, including one still open. Started at 0 s, with 2 s of finished
    // pauses and a pause open since 7 s, a reading at 10 s gives 10 - (2 + 3) = 5 s, or 5,000 ms.
    // While paused the result stands still, because run and current pause grow alike.
    std::uint32_t elapsed_ms(std::chrono::steady_clock::time_point now) const
    {
        using std::chrono::steady_clock;
        steady_clock::duration current_pause{};
        if (pause_start)
            current_pause = std::max(now - *pause_start, steady_clock::duration::zero());
        steady_clock::duration paused = paused_total + current_pause;
        steady_clock::duration run = std::max(now - started, steady_clock::duration::zero());
        if (paused >= run)
            return 0;
        return saturated_milliseconds(std::chrono::duration_cast<std::chrono::milliseconds>(run - paused).count());
    }
};

// The recorder has to be owned by a shared_ptr, because stream_stop_handler() takes a weak
// reference from it.
std::shared_ptr<Recorder> Recorder::create(RecorderServices services, pellix_core::events::EventSender events)
{
    return std::shared_ptr<Recorder>(new Recorder(std::move(services), std::move(events)));
}

Recorder::Recorder(RecorderServices services, pellix_core::events::EventSender events)
    : m_services(std::move(services))
    , m_events(std::move(events))
{
}

Recorder::~Recorder() = default;

Result<RecorderStatus> Recorder::begin(const StartFn& start)
{
    RecorderStatus status;
    {
        NamedMutex::Guard guard = m_mutex.lock();
        if (!std::holds_alternative<Idle>(m_mode))
            return std::unexpected(CoreError::invalid_input("a recording is already in progress"));
        // Runs under the mutex, so two calls cannot both start a capture. A stream that stops
        // during the start is covered too: its auto-stop thread waits in stop() until the
        // recording is active. If start() fails, the mode stays idle and no status is published.
        NewRecording started = PELLIX_TRY(start());
        assert(started.capture);
        auto recording = std::make_unique<ActiveRecording>();
        recording->id = started.id;
        recording->kind = kind_of(started.request);
        recording->title = std::move(started.title);
        recording->bundle_path = std::move(started.bundle_path);
        recording->request = std::move(started.request);
        recording->capture = std::move(started.capture);
        // Read after start() has returned, so the time the sources took to start does not count as
        // elapsed.
        recording->started = m_services.clock->monotonic_now();
        m_mode = Active{std::move(recording)};
        status = status_locked();
    }
    // Published outside the mutex, so a listener that asks for the status in turn does not wait on
    // a lock held by its own caller.
    publish_status(status);
    return status;
}

RecorderStatus Recorder::status() const
{
    NamedMutex::Guard guard = m_mutex.lock();
    return status_locked();
}

// For callers that must not block: status() can wait for as long as begin() holds the mutex to
// start a capture, while this gives up at once.
std::optional<RecorderStatus> Recorder::try_status() const
{
    std::optional<NamedMutex::Guard> guard = m_mutex.try_lock();
    if (!guard)
        return std::nullopt;
    return status_locked();
}

// The caller must hold m_mutex. Idle gives the default status, and finishing reports an elapsed
// time of 0, since the recording itself has already been moved out of the mode.
RecorderStatus Recorder::status_locked() const
{
    if (const auto* finishing = std::get_if<Finishing>(&m_mode))
        return {RecorderState::Finishing, finishing->id, finishing->kind, 0};
    const auto* active = std::get_if<Active>(&m_mode);
    if (!active)
        return {};
    const ActiveRecording& recording = *active->recording;
    RecorderState state = recording.pause_start ? RecorderState::Paused : RecorderState::Recording;
    return {state, recording.id, recording.kind, recording.elapsed_ms(m_services.clock->monotonic_now())};
}

Result<RecorderStatus> Recorder::pause()
{
    RecorderStatus status;
    {
        NamedMutex::Guard guard = m_mutex.lock();
        auto* active = std::get_if<Active>(&m_mode);
        if (!active)
            return std::unexpected(CoreError::invalid_input(std::string(not_recording)));
        ActiveRecording& recording = *active->recording;
        // A second pause keeps the first one's start and only publishes the status again. Where
        // both locks are needed, the recorder's mutex is taken before the pipeline's; the reverse
        // order elsewhere could deadlock.
        if (!recording.pause_start) {
            // The host clock is read under the pipeline lock: a sample stamped after the pause's
            // start cannot slip in between the reading and the pause taking effect.
            {
                pipeline::CapturePipeline::Locked locked = recording.capture->pipeline().lock();
                locked.pause(m_services.clock->host_ns());
            }
            recording.pause_start = m_services.clock->monotonic_now();
        }
        status = status_locked();
    }
    publish_status(status);
    return status;
}

Result<RecorderStatus> Recorder::resume()
{
    RecorderStatus status;
    {
        NamedMutex::Guard guard = m_mutex.lock();
        auto* active = std::get_if<Active>(&m_mode);
        if (!active)
            return std::unexpected(CoreError::invalid_input(std::string(not_recording)));
        ActiveRecording& recording = *active->recording;
        // The exchange clears the pause and hands back its start in one step. Without an open
        // pause nothing changes, but the current status is still returned and published.
        if (std::optional<std::chrono::steady_clock::time_point> pause_start = std::exchange(recording.pause_start, {})) {
            {
                pipeline::CapturePipeline::Locked locked = recording.capture->pipeline().lock();
                // The pipeline keeps the closed interval, so a sample stamped inside the pause is
                // still dropped if it arrives after the resume.
                locked.resume(m_services.clock->host_ns());
            }
            recording.paused_total +=
                std::max(m_services.clock->monotonic_now() - *pause_start, std::chrono::steady_clock::duration::zero());
        }
        status = status_locked();
    }
    publish_status(status);
    return status;
}

Result<RecordingMeta> Recorder::stop()
{
    std::unique_ptr<ActiveRecording> recording;
    RecorderStatus finishing_status;
    {
        NamedMutex::Guard guard = m_mutex.lock();
        auto* active = std::get_if<Active>(&m_mode);
        if (!active)
            return std::unexpected(CoreError::invalid_input(std::string(not_recording)));
        recording = std::move(active->recording);
        // Both steps happen under one lock, so nobody sees an active mode with an empty recording.
        // From here on pause(), resume() and a second stop() answer "not recording", and begin()
        // is refused until the mode is idle again.
        m_mode = Finishing{recording->id, recording->kind};
        finishing_status = status_locked();
    }
    publish_status(finishing_status);

    // Done without the mutex because finishing can take minutes; status() keeps answering
    // "finishing" meanwhile.
    Result<RecordingMeta> outcome = finish(*recording);
    // The old recording is released before the mode turns idle, so a new one cannot begin while
    // parts of it remain.
    recording.reset();

    RecorderStatus idle_status;
    {
        NamedMutex::Guard guard = m_mutex.lock();
        m_mode = Idle{};
        idle_status = status_locked();
    }
    publish_status(idle_status);
    publish_outcome(outcome);
    return outcome;
}

Result<RecordingMeta> Recorder::finish(ActiveRecording& recording)
{
    // Taken before anything is shut down, so the time spent stopping the sources does not lengthen
    // the movies.
    const std::int64_t stop_ns = m_services.clock->host_ns();
    RunningCapture& capture = *recording.capture;
    TrackFlags flags;
    flags.cursor = capture.stop_cursor();
    flags.keys = capture.stop_keys();
    // An error here is only logged: the samples already written can still make a complete movie,
    // so finishing goes on.
    if (Result<void> stopped = capture.stop_stream(); !stopped) {
        pellix_core::log::warn(
            session_log_target, "stopping capture reported an error", {{"err", stopped.error().display()}});
    }
    capture.stop_devices();

    auto movies = finish_movies(capture.pipeline(), stop_ns, recording.bundle_path);
    // What is left of the capture (the pipeline with any writers not taken) goes before the files
    // are looked at.
    recording.capture.reset();
    if (!movies) {
        discard_failed_bundle(recording.bundle_path, movies.error());
        return std::unexpected(std::move(movies).error().error);
    }
    flags.screen = movies->tracks.screen;
    flags.system_audio = movies->tracks.system_audio;
    flags.microphone = movies->tracks.microphone;
    flags.webcam = movies->webcam;

    // A thumbnail needs a picture track to be taken from. Failing to write one is only a warning,
    // as the recording is complete without it.
    if (flags.screen) {
        Result<void> thumbnail = m_services.thumbnails->write(
            recording.bundle_path / bundle_files::screen_movie_file, recording.bundle_path / bundle_files::thumbnail_file);
        if (!thumbnail)
            pellix_core::log::warn(log_target, "could not write thumbnail", {{"err", thumbnail.error().display()}});
    }

    RecordingMeta meta{recording.id, recording.title, recording.kind, m_services.clock->utc_now(), movies->duration_ms,
        pellix_core::domain::recording::BundlePath(recording.bundle_path)};
    // A failure of either step leaves the bundle with its marker, so recovery saves it later.
    PELLIX_TRY(write_project_file(recording.bundle_path, meta, recording.request, flags, ManifestOrigin::Recorded));
    PELLIX_TRY(m_services.catalog->insert(meta));
    std::error_code ignored;
    // The marker goes last, once both the project file and the catalog entry exist; removed
    // sooner, a failure in between would leave nothing for recovery to find.
    std::filesystem::remove(recording.bundle_path / bundle_files::in_progress_marker_file, ignored);
    return meta;
}

void Recorder::publish_status(RecorderStatus status) const
{
    m_events.publish(app_event::RecorderChanged{std::move(status)});
}

void Recorder::publish_outcome(const Result<RecordingMeta>& outcome) const
{
    if (!outcome) {
        m_events.publish(app_event::RecordingFailed{outcome.error().display()});
        return;
    }
    // The saved recording is announced before the library change, and both only after its catalog
    // entry has been inserted.
    m_events.publish(app_event::RecordingSaved{outcome->id});
    m_events.publish(app_event::LibraryChanged{});
}

pipeline::StreamStopFn Recorder::stream_stop_handler()
{
    // The weak reference keeps a handler held by the capture from keeping the recorder alive; once
    // the recorder is gone, a report does nothing.
    return [weak = weak_from_this()](std::string error_text) {
        std::shared_ptr<Recorder> recorder = weak.lock();
        if (!recorder)
            return;
        try {
            // A separate thread lets the reporting capture thread return at once instead of
            // waiting for its own stream to be stopped and the movies finished. The thread holds a
            // strong reference, so the recorder outlives the stop.
            std::thread([recorder, text = std::move(error_text)] { auto_stop(recorder, text); }).detach();
        } catch (const std::system_error& error) {
            // The recording goes on with a stopped stream until the user stops it.
            pellix_core::log::error(log_target, "could not start the auto-stop", {{"err", error.what()}});
        }
    };
}

void auto_stop(const std::shared_ptr<Recorder>& recorder, const std::string& error_text)
{
    Result<RecordingMeta> stopped = recorder->stop();
    if (!stopped) {
        pellix_core::log::warn(
            log_target, "auto-stop after stream error failed", {{"err", stopped.error().display()}});
    }
    // Sent whatever stop() returned and after the outcome that stop() published, so even when the
    // recording was saved, listeners learn why it ended.
    recorder->m_events.publish(app_event::RecordingFailed{error_text});
}

} // namespace pellix_capture::recorder
