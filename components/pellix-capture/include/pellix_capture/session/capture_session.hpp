#pragma once

// A running capture of a recording: the screen stream and the audio stream feeding the recording's
// sample pipeline, which writes "recording.mov" (and "webcam.mov" through the camera writer it was
// given). The recorder stops the session, then finishes the writers through the pipeline.
//
// Threads: start_session blocks its caller for at most 10 seconds listing the desktop, 10 for the
// screen stream and 10 for the audio. Samples arrive on the grab thread and the audio thread and
// meet at the pipeline lock. stop() and the destructor wait for those threads, so their caller
// must not hold the pipeline lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/session/capture_plan.hpp"
#include "pellix_capture/stream/audio_stream.hpp"
#include "pellix_capture/stream/screen_stream.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/result.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"

namespace pellix_capture::session {

inline constexpr std::string_view log_target = "pellix_capture::session";

class CaptureSession {
public:
    CaptureSession(CaptureSession&&) noexcept = default;
    CaptureSession& operator=(CaptureSession&&) = delete;
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;
    // Stops what still runs (errors are logged); the writers go with the last pipeline reference,
    // unfinished.
    ~CaptureSession();

    const std::shared_ptr<pipeline::CapturePipeline>& pipeline() const { return m_pipeline; }
    // Where a separately recorded pointer is measured against; none when the cursor is drawn in.
    const std::optional<CursorTarget>& cursor_target() const { return m_cursor_target; }

    // The screen stream, then the audio, each within 10 seconds; afterwards no sample reaches the
    // pipeline. Both are stopped even when the first fails; the first error is the result.
    // Stopping again does nothing.
    [[nodiscard]] pellix_core::Result<void> stop();

private:
    friend pellix_core::Result<CaptureSession> start_session(const pellix_core::domain::capture::RecordingRequest&,
        const std::filesystem::path&, std::uint32_t, std::unique_ptr<pellix_encoder::writer::SampleWriter>,
        pipeline::StreamStopFn);

    CaptureSession(std::shared_ptr<pipeline::CapturePipeline> pipeline, std::unique_ptr<stream::ScreenStream> screen,
        std::unique_ptr<stream::AudioStream> audio, std::optional<CursorTarget> cursor_target);

    std::shared_ptr<pipeline::CapturePipeline> m_pipeline;
    // Null for audio only, and once stopped.
    std::unique_ptr<stream::ScreenStream> m_screen;
    // Null without audio, and once stopped.
    std::unique_ptr<stream::AudioStream> m_audio;
    std::optional<CursorTarget> m_cursor_target;
};

// Starts capturing `request` into "recording.mov" in `bundle_dir`: lists the desktop, plans the
// capture (plan_capture), creates the movie writer and the pipeline with `camera_writer` (may be
// null), installs `stream_stop` as the pipeline's stream-stop callback, then starts the screen
// stream and the audio. A stream that later ends by itself is logged as "capture stream stopped
// unexpectedly" (target pellix_capture::pipeline, field "message") and reported once through
// `stream_stop`, whichever stream it was.
//
// Errors: the listing's, the plan's, the writer's, the streams' (ScreenStream::start,
// AudioStream::start, e.g. not found "{} is not running"). Nothing of the bundle is deleted; a
// writer made before the failure is released unfinished.
[[nodiscard]] pellix_core::Result<CaptureSession> start_session(
    const pellix_core::domain::capture::RecordingRequest& request, const std::filesystem::path& bundle_dir,
    std::uint32_t capture_fps, std::unique_ptr<pellix_encoder::writer::SampleWriter> camera_writer,
    pipeline::StreamStopFn stream_stop);

} // namespace pellix_capture::session
