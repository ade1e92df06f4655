/*
 * Carries a recording from request to running capture, and from running capture to saved bundle. A
 * start hands the recorder a callback that makes the title, the bundle folder, the in-progress
 * marker and the capture, in that order; the recorder either takes over the result or gets the
 * error back. The folder's path is shared through one local record, so a start that fails half way
 * can delete what it made. Both directions end by bringing the main window back, except a start
 * that succeeds.
 */
#include "flow/recording_flow.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "pellix_storage/project/new_bundle.hpp"
#include "flow/recording_title.hpp"
#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_capture/recorder/capture_start.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_storage/project/bundle.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_capture::recorder::NewRecording;
using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_storage::project::create_new_bundle;
using pellix_storage::project::NewBundle;

// What one start works with; the bundle folder is filled in as soon as it exists, so that the
// failure path knows what to delete.
struct Start {
    // Both references are borrowed from begin_recording, which waits for the callback to end, so
    // the record never outlives them.
    const AppHandle& app;
    const RecordingRequest& request;
    std::uint32_t capture_fps;
    std::filesystem::path recordings_dir;
    std::optional<std::filesystem::path> bundle{};
};

bool records_video(const RecordingRequest& request)
{
    return !std::holds_alternative<CaptureSource::None>(request.source);
}

// A marker that cannot be written costs only a warning; the capture still goes ahead. The start
// time is taken here, before the capture is set up.
void write_in_progress_marker(
    const NewBundle& bundle, const std::string& title, RecordingKind kind, const RecordingRequest& request)
{
    const RecordingMeta started{
        bundle.id, title, kind, pellix_core::time::UtcTime::now(), 0, pellix_core::domain::recording::BundlePath(bundle.path)};
    auto written = pellix_capture::recorder::write_marker(bundle.path, {started, request});
    if (!written) {
        pellix_core::log::warn(pellix_capture::recorder::log_target, "could not write the in-progress marker",
            {{"err", written.error().display()}});
    }
}

Result<NewRecording> start_recording(Start& start)
{
    const RecordingRequest& request = start.request;
    // Refused before anything of the bundle exists.
    if (!records_video(request) && !request.system_audio && !request.microphone)
        return std::unexpected(CoreError::invalid_input("choose at least one audio source"));
    // Made once, so that the folder, the marker and the finished record carry the same title even
    // if the minute changes during the set-up.
    const std::string title = recording_title(request, local_time_now());
    const NewBundle bundle = PELLIX_TRY(create_new_bundle(start.recordings_dir, title, RecordingId::generate));
    // Must come before any later step that can fail: PELLIX_TRY returns at once, and the caller
    // deletes only the folder named here.
    start.bundle = bundle.path;
    // The kind depends on video alone: a microphone-only request becomes a Call even when no call
    // app is named.
    const RecordingKind kind = records_video(request) ? RecordingKind::Screen : RecordingKind::Call;
    write_in_progress_marker(bundle, title, kind, request);

    auto capture = PELLIX_TRY(pellix_capture::recorder::start_capture({.bridge = start.app.bridge,
        .request = request,
        .bundle = bundle.path,
        .capture_fps = start.capture_fps,
        .stream_stop = start.app.recorder->stream_stop_handler()}));
    return NewRecording{bundle.id, title, bundle.path, request, std::move(capture)};
}

} // namespace

void begin_recording(AppHandle& app, const RecordingRequest& request)
{
    app.windows->hide_main_window();
    const auto settings = app.settings->get();
    // Frame rate and folder come from one copy of the settings, so a change made during the set-up
    // cannot mix old and new values.
    Start start{app, request, settings.capture.fps,
        pellix_storage::project::string_or(app.default_recordings_dir, settings.recordings_dir)};
    auto begun = app.recorder->begin([&start]() -> Result<NewRecording> {
        // The failed result has already dropped its local capture parts when this returns, so
        // nothing of them still writes into the folder when it is deleted.
        auto started = start_recording(start);
        // Still under "recorder lock", and after every part of the capture is gone with `started`.
        if (!started && start.bundle) {
            // The error_code overload reports a failed deletion here instead of throwing, so the
            // start's own error is still the one returned.
            std::error_code ignored;
            std::filesystem::remove_all(*start.bundle, ignored);
        }
        return started;
    });
    if (begun)
        return;
    pellix_core::log::error(log_target, "could not start recording", {{"err", begun.error().display()}});
    // A call that was not recorded must not bring a "call ended" prompt later; while another
    // recording runs, the call named may be that one's.
    if (app.recorder->status().state == pellix_core::domain::capture::RecorderState::Idle)
        app.current_call.clear();
    // Uses the same text as the log line above, so what the interface shows can be matched to the
    // log.
    app.events.publish(pellix_core::events::app_event::RecordingFailed{begun.error().display()});
    app.windows->show_main_window();
}

void finish_recording(AppHandle& app)
{
    // Blocks until the save is over. A failure is only logged here, and the two steps below run
    // either way.
    auto saved = app.recorder->stop();
    if (!saved)
        pellix_core::log::error(log_target, "could not save recording", {{"err", saved.error().display()}});
    app.current_call.clear();
    app.windows->show_main_window();
}

} // namespace pellix_desktop_lib::flow
