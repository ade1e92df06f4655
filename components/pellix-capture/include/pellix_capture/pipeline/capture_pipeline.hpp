#pragma once

// Where every live sample of a recording meets: screen frames and system and microphone audio
// from the screen stream or a cable-connected device, and camera frames. The pipeline decides
// which samples reach the two movie writers ("recording.mov" and "webcam.mov") and at what time,
// and gives the pause-aware recording clock that stamps pointer and key telemetry.
//
// Times are signed 64-bit nanoseconds on the host clock, the clock of the samples' presentation
// times. Paused time is cut out: a sample is handed to its writer with the total length of the
// pauses that ended at or before it, and samples inside a pause are dropped.
//
// Threads: any thread may call any member. Two independent mutexes, both "pipeline lock":
// - the state lock, held for the whole of each sample handler including the writer call, by the
//   clock, and by the recorder through `lock()`;
// - the stream-stop callback's lock, so that a failing stream never waits for sample traffic.
// Lock order: the recorder may take the state lock while holding "recorder lock". Under the state
// lock the pipeline calls only the writers, whose own locks are leaves, and the log on a failed
// camera start; it never takes "recorder lock".

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PellixBridge.h"
#include "pellix_core/domain/track_kind.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"

namespace pellix_capture::pipeline {

using pellix_core::domain::TrackKind;
using pellix_encoder::writer::SampleWriter;

inline constexpr std::string_view log_target = "pellix_capture::pipeline";

// Told the error text of a screen stream that stopped by itself. It must return quickly (it only
// starts the thread that saves the recording) and must not call back into the stream-stop members
// of the pipeline that invokes it.
using StreamStopFn = std::function<void(std::string)>;

class CapturePipeline {
public:
    // The recorder's view of the state, for as long as it holds the state lock. Obtained from
    // `CapturePipeline::lock()`; it must not outlive the pipeline, and the holder must not call the
    // pipeline's sample handlers or clock meanwhile (the lock is not recursive).
    class Locked {
    public:
        Locked(Locked&&) noexcept = default;
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Locked& operator=(Locked&&) = delete;
        ~Locked() = default;

        // Opens a pause at `host_ns`, unless one is already open (which then keeps its start).
        void pause(std::int64_t host_ns);
        // Closes the open pause as the interval (its start, the later of its start and `host_ns`);
        // nothing when no pause is open.
        void resume(std::int64_t host_ns);
        bool paused() const;

        // From now on no sample is accepted; the clock still answers.
        void stop_intake();

        // When the screen writer's session began on the recording timeline; none until a sample
        // was accepted.
        std::optional<std::int64_t> session_start() const;
        // Why the screen writer could not start: the error's message without its kind prefix.
        std::optional<std::string> stored_error() const;
        bool camera_started() const;

        // Where the movies end when the recording stops at `stop_ns`: the open pause's start, else
        // `stop_ns`, less every finished pause, never before the session start. None when the
        // session never started.
        std::optional<std::int64_t> end_time(std::int64_t stop_ns) const;

        // The writers, once each; null when absent or already taken (the camera writer also after
        // it failed to start).
        std::unique_ptr<SampleWriter> take_screen_writer();
        std::unique_ptr<SampleWriter> take_camera_writer();

    private:
        friend class CapturePipeline;
        explicit Locked(CapturePipeline& pipeline);

        std::unique_lock<std::mutex> m_guard;
        CapturePipeline* m_pipeline;
    };

    // Intake on, nothing paused, no session. Either writer may be null: a pipeline without a
    // screen writer drops every sample, one without a camera writer every camera frame.
    CapturePipeline(std::unique_ptr<SampleWriter> screen_writer, std::unique_ptr<SampleWriter> camera_writer);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // A sample for "recording.mov". The first one accepted, of any kind, starts the screen writer;
    // if that start fails, intake stops and the error's message is kept for the recorder (nothing
    // is logged). Samples that are not valid, not ready or untimed are ignored silently.
    void handle_sample(TrackKind kind, const pellix_sample& sample);

    // A camera frame for "webcam.mov", written to its `Screen` track. Frames before the first
    // accepted screen-writer sample are dropped; the first one after it starts the camera writer at
    // the screen's session start, so that both movies share one timeline. A camera writer that
    // cannot start is dropped with the warning "webcam recording failed to start" and the
    // recording goes on without camera.
    void handle_camera_sample(const pellix_sample& sample);

    // Milliseconds of recording time at host time `host_ns`, paused time excluded. None before
    // the session started, for an instant inside a pause (open or past), and at 2^32 ms or later.
    std::optional<std::uint32_t> clock_ms(std::int64_t host_ns) const;

    // The recorder's access to the state, under the state lock.
    [[nodiscard]] Locked lock();

    void set_stream_stop(StreamStopFn stream_stop);
    void clear_stream_stop();
    // Hands `error_text` to the installed callback, under the callback's own lock; dropped when
    // none is installed.
    void notify_stream_stopped(std::string error_text);

private:
    struct PauseInterval {
        std::int64_t start;
        std::int64_t end; // at or after start
    };

    // Called with m_state_mutex held.
    bool inside_pause(std::int64_t time) const;
    std::int64_t offset_of(std::int64_t time) const;
    std::int64_t total_paused() const;

    // Guards the state from here to m_camera_started.
    mutable std::mutex m_state_mutex;
    bool m_intake = true;
    std::optional<std::int64_t> m_open_pause_start;
    // In the order in which the pauses ended.
    std::vector<PauseInterval> m_pause_intervals;
    std::optional<std::int64_t> m_session_start;
    std::unique_ptr<SampleWriter> m_screen_writer;
    std::unique_ptr<SampleWriter> m_camera_writer;
    std::optional<std::string> m_stored_error;
    bool m_camera_started = false;

    std::mutex m_stream_stop_mutex;
    StreamStopFn m_stream_stop; // empty when none is installed; guarded by m_stream_stop_mutex
};

} // namespace pellix_capture::pipeline
