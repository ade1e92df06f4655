#pragma once

// The recorder: the one object that knows whether a recording runs. It holds the running
// recording, answers status queries, pauses and resumes, and stops and saves: it ends the
// telemetry, the stream and the devices, finishes the movies at the end time (paused time cut
// out), writes the thumbnail and the manifest, adds the recording to the library, removes the
// in-progress marker and publishes the outcome. A stream that fails while recording makes it stop
// and save by itself, on a thread of its own ("auto-stop").
//
// Modes: Idle → Active (begin) → Finishing (stop) → Idle, whatever the outcome. Every change
// publishes RecorderChanged.
//
// Threads and locks: every member may be called from any thread. "recorder lock" guards the mode;
// it is held only briefly, except by begin, which holds it for the whole start so that a second
// start, status, pause and stop wait and then see the new recording. The pipeline lock is taken
// inside "recorder lock" (pause, resume, begin's start function), never the other way round. A stop
// does all its blocking work (stream stop up to 10 s, each movie finish up to 60 s, thumbnail,
// files, library) outside "recorder lock", so status stays responsive; it must not run on a thread
// of the capture itself (a stream or device callback), which it waits for.
//
// Files: when a stop fails after samples were written, the bundle keeps its media and its marker,
// so that recovery can restore the recording at the next start; only a bundle in which nothing was
// captured is deleted.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/recorder/recorder_services.hpp"
#include "pellix_capture/recorder/running_capture.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/domain/recording.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/sync/named_mutex.hpp"

namespace pellix_capture::recorder {

inline constexpr std::string_view log_target = "pellix_capture::recorder";

using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;

// None may be null; the recorder shares them with its auto-stop threads, which may outlive every
// other owner.
struct RecorderServices {
    std::shared_ptr<RecorderClock> clock;
    std::shared_ptr<RecordingCatalog> catalog;
    std::shared_ptr<ThumbnailMaker> thumbnails;
};

// A recording whose capture runs, handed to the recorder by the start.
struct NewRecording {
    RecordingId id;
    std::string title;
    // The bundle folder; "recording.mov" and "webcam.mov" are written in it.
    std::filesystem::path bundle_path;
    RecordingRequest request;
    // Never null.
    std::unique_ptr<RunningCapture> capture;
};

// The body of a start: it runs with "recorder lock" held and nothing recording, so it must not call
// back into the recorder. On failure it leaves nothing behind (no bundle, no capture).
using StartFn = std::function<pellix_core::Result<NewRecording>()>;

class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    static std::shared_ptr<Recorder> create(RecorderServices services, pellix_core::events::EventSender events);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Claims the recorder and runs `start` while holding "recorder lock": when the recorder is not
    // idle `start` is not run and the error is the invalid-input error "a recording is already in
    // progress". On success the recording is active from this moment and RecorderChanged is
    // published; a failure of `start` is its own error, and publishes nothing.
    [[nodiscard]] pellix_core::Result<RecorderStatus> begin(const StartFn& start);

    // Elapsed time excludes pauses, in whole milliseconds, at most 4,294,967,295; it stands still
    // while paused.
    RecorderStatus status() const;
    // As status, but none at once when "recorder lock" is held (a start in progress), for callers
    // that must not wait: the menu-bar ticker.
    std::optional<RecorderStatus> try_status() const;

    // Both give the status afterwards and publish it in RecorderChanged, also when nothing
    // changed (pausing a paused recording, resuming a running one); the invalid-input error
    // "not recording", publishing nothing, unless a recording is active.
    [[nodiscard]] pellix_core::Result<RecorderStatus> pause();
    [[nodiscard]] pellix_core::Result<RecorderStatus> resume();

    // Stops and saves the active recording; blocks for as long as that takes. Errors: "not
    // recording" (invalid input, nothing published) unless a recording is active, so of a stop and
    // an auto-stop that race exactly one saves; otherwise the failure of the capture or the save,
    // also published as RecordingFailed after RecorderChanged. Success publishes RecorderChanged,
    // RecordingSaved and LibraryChanged.
    [[nodiscard]] pellix_core::Result<RecordingMeta> stop();

    // The stream-stop callback for the pipeline of a new recording: it starts the auto-stop thread
    // with the stream's error text and returns at once. It holds the recorder only weakly, so a
    // stream that outlives the recorder reports to nobody.
    pipeline::StreamStopFn stream_stop_handler();

private:
    friend void auto_stop(const std::shared_ptr<Recorder>& recorder, const std::string& error_text);

    struct ActiveRecording;
    struct Idle {};
    struct Active {
        std::unique_ptr<ActiveRecording> recording;
    };
    struct Finishing {
        RecordingId id;
        RecordingKind kind;
    };
    using Mode = std::variant<Idle, Active, Finishing>;

    // "recorder lock": a holder that unwound by an exception may have left the mode half changed,
    // so the next attempt to take the lock stops the process, naming the lock.

    Recorder(RecorderServices services, pellix_core::events::EventSender events);

    RecorderStatus status_locked() const;
    void publish_status(RecorderStatus status) const;
    // Steps of stop after the recording left the mode.
    pellix_core::Result<RecordingMeta> finish(ActiveRecording& recording);
    void publish_outcome(const pellix_core::Result<RecordingMeta>& outcome) const;

    RecorderServices m_services;
    pellix_core::events::EventSender m_events;

    mutable pellix_core::sync::NamedMutex m_mutex{"recorder lock"};
    Mode m_mode; // guarded by m_mutex
};

// The body of the auto-stop thread after the screen stream failed with `error_text`: stops and
// saves the recording (a failure, "not recording" included, is only logged), then publishes
// RecordingFailed with `error_text` as received.
void auto_stop(const std::shared_ptr<Recorder>& recorder, const std::string& error_text);

} // namespace pellix_capture::recorder
