/*
 * Starts the sources a recording request asks for and joins them to one capture pipeline. The
 * camera writer is made first because the pipeline takes it at construction; then the main source
 * starts, and after it the camera and the shortcut log, which both need the finished pipeline.
 * Failure of the main source fails the whole start. Failure of the camera, the cursor sampler or
 * the shortcut log only leaves that part out. The started parts are handed over together as one
 * running capture.
 */
#include "pellix_capture/recorder/capture_start.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "pellix_capture/pipeline/stop_relay.hpp"
#include "pellix_capture/recorder/session_capture.hpp"
#include "pellix_capture/session/capture_session.hpp"
#include "pellix_capture/telemetry/cursor_sampler.hpp"
#include "pellix_capture/telemetry/keys_log.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_macos_bridge/capture.hpp"
#include "recorder/video_size.hpp"

namespace pellix_capture::recorder {
namespace {

using pellix_core::Result;
using pellix_core::domain::TrackKind;
using pellix_core::domain::capture::AudioTracks;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::SampleWriter;
using pellix_macos_bridge::ffi::BridgeApi;
using pipeline::CapturePipeline;
using pipeline::StopRelay;
namespace bridge = pellix_macos_bridge::ffi;

// Shared by both points where a camera can drop out: making its writer and starting its capture.
constexpr std::string_view camera_unavailable = "camera unavailable; recording without it";

// A request without a capture source gets neither a camera movie nor a shortcut log, even if it
// asks for them.
bool records_video(const RecordingRequest& request)
{
    return !std::holds_alternative<CaptureSource::None>(request.source);
}

// The movie's video settings depend on the device's pixel size, so the size is asked for first and
// a camera that cannot report one fails here. The movie gets no audio tracks: sound belongs to the
// main movie.
Result<std::unique_ptr<SampleWriter>> make_camera_writer(
    const BridgeApi& api, const std::string& camera, const std::filesystem::path& bundle)
{
    const bridge::PixelSize size = PELLIX_TRY(bridge::device_dimensions(api, camera));
    auto writer = PELLIX_TRY(MovieWriter::create(bundle / "webcam.mov", camera_video(size), AudioTracks{}));
    return std::unique_ptr<SampleWriter>(std::move(writer));
}

// Null when the request names no camera, or when the camera cannot be used (a warning).
std::unique_ptr<SampleWriter> camera_writer_for(const CaptureStart& start)
{
    if (!records_video(start.request) || !start.request.camera)
        return nullptr;
    auto writer = make_camera_writer(start.bridge, *start.request.camera, start.bundle);
    if (!writer) {
        pellix_core::log::warn(session::log_target, camera_unavailable, {{"err", writer.error().display()}});
        return nullptr;
    }
    return std::move(*writer);
}

// Records a capture device as the main picture. The order matters: the relay must exist before the
// writer that reports to it, and the pipeline before the capture whose samples it receives. On an
// early error the parts made so far are released by their owners.
Result<CaptureParts> start_device(
    const CaptureStart& start, const CaptureSource::Device& device, std::unique_ptr<SampleWriter> camera_writer)
{
    const BridgeApi& api = start.bridge;
    const bridge::PixelSize size = PELLIX_TRY(bridge::device_dimensions(api, device.device_id));
    // The device cannot stop by itself the way a screen stream does, but its movie's writer can (a
    // full disk): that stops the recording at once.
    auto relay = StopRelay::create(start.stream_stop);
    auto screen_writer = PELLIX_TRY(MovieWriter::create(start.bundle / "recording.mov",
        device_video(size, start.capture_fps), start.request.audio(), relay->writer_failure_handler()));
    auto pipeline = std::make_shared<CapturePipeline>(std::move(screen_writer), std::move(camera_writer));
    // The handler holds its own reference to the pipeline, so samples still have a target for as
    // long as the source keeps the handler. It also makes moving the local pointer into the parts
    // below harmless.
    auto source = PELLIX_TRY(
        bridge::start_device_capture(api, device.device_id, start.request.audio(),
            [pipeline](TrackKind kind, const pellix_sample& sample) { pipeline->handle_sample(kind, sample); }));
    return CaptureParts{.pipeline = std::move(pipeline), .device_source = std::move(source)};
}

telemetry::CursorTarget sampler_target(const session::CursorTarget& target)
{
    // A target that is not a window is taken as bounds; with a further alternative in the variant,
    // std::get below would throw.
    if (const auto* window = std::get_if<session::CursorWindow>(&target))
        return telemetry::CursorWindow{window->window_id};
    const auto& frame = std::get<session::CursorBounds>(target).frame;
    return telemetry::CursorRect{frame.x, frame.y, frame.width, frame.height};
}

std::optional<telemetry::CursorSampler> start_cursor(
    const CaptureStart& start, const session::CursorTarget& target, std::shared_ptr<const CapturePipeline> pipeline)
{
    // Copied so that the sampler's callback does not refer to the start parameters, which need not
    // outlive start_capture. The sampler gets the pipeline as const: it can read the recording
    // clock but not feed samples.
    const BridgeApi api = start.bridge;
    auto sampler = telemetry::start_cursor_sampler(start.bundle / "cursor.jsonl", sampler_target(target),
        std::move(pipeline), [api] { return bridge::cursor_kind(api); });
    if (!sampler) {
        pellix_core::log::warn(
            session::log_target, "cursor recording unavailable", {{"err", sampler.error().display()}});
        return std::nullopt;
    }
    return std::move(*sampler);
}

Result<CaptureParts> start_screen(const CaptureStart& start, std::unique_ptr<SampleWriter> camera_writer)
{
    auto started = PELLIX_TRY(session::start_session(
        start.request, start.bundle, start.capture_fps, std::move(camera_writer), start.stream_stop));
    CaptureParts parts{.pipeline = started.pipeline()};
    // The cursor target is read here because the session is moved into the parts further down.
    // Without a target no sampler runs, and a sampler that fails leaves the optional empty.
    if (started.cursor_target()) {
        if (auto sampler = start_cursor(start, *started.cursor_target(), parts.pipeline))
            parts.cursor.emplace(std::move(*sampler));
    }
    parts.session.emplace(std::move(started));
    return parts;
}

// Requests without a source also take the screen path; only a device is handled apart.
Result<CaptureParts> start_source(const CaptureStart& start, std::unique_ptr<SampleWriter> camera_writer)
{
    if (const auto* device = std::get_if<CaptureSource::Device>(&start.request.source))
        return start_device(start, *device, std::move(camera_writer));
    return start_screen(start, std::move(camera_writer));
}

// The camera writer was handed to the pipeline, which keeps it until the stop; a camera that does
// not start leaves it unstarted there, and the stop deletes its empty file.
void start_camera(const CaptureStart& start, CaptureParts& parts)
{
    // The track kind is ignored because the pipeline stores camera frames as the picture track of
    // the camera's own movie. Frames that arrive before the main movie has its first sample are
    // dropped there.
    auto camera = bridge::start_device_capture(start.bridge, *start.request.camera, AudioTracks{},
        [pipeline = parts.pipeline](TrackKind, const pellix_sample& sample) {
            pipeline->handle_camera_sample(sample);
        });
    if (!camera) {
        pellix_core::log::warn(session::log_target, camera_unavailable, {{"err", camera.error().display()}});
        return;
    }
    parts.camera.emplace(std::move(*camera));
}

void start_shortcuts(const CaptureStart& start, CaptureParts& parts)
{
    const std::filesystem::path path = start.bundle / "keys.jsonl";
    // The log comes before the monitor, whose callback writes to it from the first key press on.
    auto log = telemetry::KeysLog::create(path, parts.pipeline);
    if (!log) {
        pellix_core::log::warn(session::log_target, "shortcut recording unavailable", {{"err", log.error().display()}});
        return;
    }
    std::shared_ptr<telemetry::KeysLog> keys = std::move(*log);
    auto monitor =
        bridge::start_key_monitor(start.bridge, [keys](std::string_view text) { keys->log_key_press(text); });
    if (!monitor) {
        // Refused input monitoring is the user's choice, not a fault: no warning.
        keys->finish();
        // The log is finished and this reference dropped before the file is removed, so a
        // recording without key input leaves no keys file behind.
        keys.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    parts.key_monitor.emplace(std::move(*monitor));
    parts.keys_log = std::move(keys);
}

} // namespace

Result<std::unique_ptr<RunningCapture>> start_capture(const CaptureStart& start)
{
    std::unique_ptr<SampleWriter> camera_writer = camera_writer_for(start);
    // The pipeline holds the camera writer exactly when one was handed to it: only a camera frame
    // could make it drop the writer, and no camera runs yet.
    const bool has_camera_writer = camera_writer != nullptr;
    CaptureParts parts = PELLIX_TRY(start_source(start, std::move(camera_writer)));
    // A camera writer exists only if the request names a camera, so start_camera may dereference
    // that optional unchecked.
    if (has_camera_writer)
        start_camera(start, parts);
    if (records_video(start.request) && start.request.record_shortcuts)
        start_shortcuts(start, parts);
    return std::make_unique<SessionCapture>(std::move(parts));
}

} // namespace pellix_capture::recorder
