/*
 * Plays scripted sequences of samples, pauses, resumes and queries into a CapturePipeline and
 * compares the outcome with exact expectations. A case is a list of steps run in order on one
 * thread against a fresh pipeline. Clock and end-time queries are checked on the spot; the
 * writers' records, the pipeline's state and the log are checked after the last step. The
 * recording writers log into shared objects that the test keeps, so the records stay readable
 * while the pipeline owns the writers. Separate tests cover taking the writers, missing writers
 * and the stream stop callback.
 */
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/media/sample.hpp"
#include "pipeline/recording_writer.hpp"

namespace pellix_capture::pipeline {
namespace {

using namespace std::chrono_literals;
using pellix_core::CoreError;
using pellix_core::log::CaptureSink;
using pellix_core::log::ScopedSink;
using testing::Appended;
using testing::RecordingWriter;
using testing::WriterLog;
using Ns = std::chrono::nanoseconds;

constexpr std::int32_t nanosecond_timescale = 1'000'000'000;

// Serves the cases whose times need care in conversion. -1/3 s becomes -333'333'333 ns, where
// rounding down would give one less. 9'223'372'036'854'775 at a timescale of 1'000'000 becomes
// 9'223'372'036'854'775'000 ns, just inside 64 bits, though multiplying by 10^9 first would
// overflow them. The largest 64-bit value at timescale 1 does not fit, and its sample is ignored.
pellix_time rational(std::int64_t value, std::int32_t timescale)
{
    return {value, timescale, PELLIX_TIME_VALID};
}

pellix_time host(Ns time)
{
    return rational(time.count(), nanosecond_timescale);
}

// The picture is left empty because the cases compare kinds, times and offsets, not content.
pellix_sample sample_at(pellix_time pts)
{
    return pellix_core::media::video_sample(pts, {});
}

// ---- what a case does, step by step --------------------------------------------------------

struct ToScreenWriter {
    TrackKind kind;
    pellix_sample sample;
};
struct ToCameraWriter {
    pellix_sample sample;
};
// Steps run back to back without waiting, so the time is a host time handed to the pipeline, not a
// delay. A second pause while one is open is ignored: pausing at 10 s and 11 s and resuming at 13
// s gives 3 s, not 2 s.
struct Pause {
    Ns at;
};
// A resume with no open pause has no effect, and one stamped before the pause start, such as 9 s
// after a pause at 10 s, ends it with length 0 rather than a negative one.
struct Resume {
    Ns at;
};
struct StopIntake { };
struct ExpectClock {
    Ns at;
    // None where the clock must give no answer. With a session from 5 s and a pause from 10 s to
    // 13 s, a reading at 20 s gives 20 - 3 - 5 = 12 s, or 12000; one at 11 s gives none. The first
    // value too large for 32 bits, 4'294'967'296, gives none instead of wrapping to 0.
    std::optional<std::uint32_t> milliseconds;
};
struct ExpectEndTime {
    Ns stop;
    // A time with the pauses taken out, not a host time. With a pause from 10 s to 13 s and
    // another open since 15 s, a stop at 20 s ends at 15 - 3 = 12 s. None when the screen writer
    // could not start.
    std::optional<Ns> end;
};
using Step = std::variant<ToScreenWriter, ToCameraWriter, Pause, Resume, StopIntake, ExpectClock, ExpectEndTime>;

Step frame(Ns time)
{
    return ToScreenWriter{TrackKind::Screen, sample_at(host(time))};
}
Step frame(pellix_sample sample)
{
    return ToScreenWriter{TrackKind::Screen, sample};
}
// The sample is built as video here too; the kind beside it is what makes it audio to the
// pipeline.
Step system_audio(Ns time)
{
    return ToScreenWriter{TrackKind::SystemAudio, sample_at(host(time))};
}
Step microphone(Ns time)
{
    return ToScreenWriter{TrackKind::Microphone, sample_at(host(time))};
}
Step camera(Ns time)
{
    return ToCameraWriter{sample_at(host(time))};
}
Step clock(Ns time, std::optional<std::uint32_t> milliseconds)
{
    return ExpectClock{time, milliseconds};
}
Step end_time(Ns stop, std::optional<Ns> end)
{
    return ExpectEndTime{stop, end};
}

// The writer gets the sample with its host time unchanged and the paused time beside it, so 13 s
// with an offset of 3 s stands for 10 s once the pause is cut out.
Appended written(TrackKind kind, pellix_time pts, Ns offset = 0s)
{
    return {kind, pts, offset.count()};
}
Appended written(TrackKind kind, Ns time, Ns offset = 0s)
{
    return written(kind, host(time), offset);
}

// ---- one case ---------------------------------------------------------------------------------

struct Setup {
    // When set, the error is handed to the recording writer, whose start then fails; the attempt
    // still shows up in the expected starts.
    std::optional<CoreError> screen_start_error{};
    std::optional<CoreError> camera_start_error{};
};

struct Expected {
    // One entry per attempt to start, holding the session start: a pause from 2 s to 4 s followed
    // by a frame at 4.5 s gives 2.5 s, so that the frame, shifted by 2 s, lands at 0 in the movie.
    std::vector<Ns> screen_starts{};
    std::vector<Appended> screen_appended{};
    std::vector<Ns> camera_starts{};
    // The camera's frames are expected with the Screen kind, as pictures of a movie of their own,
    // and with the offsets of the same pauses as the screen's.
    std::vector<Appended> camera_appended{};
    // The bare message, whereas the log text of a failed camera start begins with "platform error:
    // ".
    std::optional<std::string> stored_error{};
    bool camera_started = false;
    // True by default because a camera writer that never started stays with the pipeline; a failed
    // start is what removes it.
    bool camera_writer_kept = true;
    // "message: err" of every log record.
    std::vector<std::string> logged{};
};

struct Case {
    std::string_view name;
    Setup setup;
    std::vector<Step> steps;
    Expected expected;
};

std::vector<Ns> times_of(const std::vector<std::int64_t>& nanoseconds)
{
    std::vector<Ns> times;
    for (std::int64_t value : nanoseconds)
        times.emplace_back(value);
    return times;
}

// Joins one lambda per step type into a single visitor. std::visit needs a match for each
// alternative, so a new step type without a lambda does not compile.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    auto screen_log = std::make_shared<WriterLog>();
    auto camera_log = std::make_shared<WriterLog>();
    auto capture = std::make_shared<CaptureSink>();
    ScopedSink installed(capture);
    CapturePipeline pipeline(std::make_unique<RecordingWriter>(screen_log, c.setup.screen_start_error),
        std::make_unique<RecordingWriter>(camera_log, c.setup.camera_start_error));

    for (std::size_t index = 0; index < c.steps.size(); ++index) {
        SCOPED_TRACE("step " + std::to_string(index));
        // Each lock() here is a temporary that ends with its statement, so the lock is free again
        // when the next step calls into the pipeline.
        std::visit(
            Overloaded{
                [&](const ToScreenWriter& step) { pipeline.handle_sample(step.kind, step.sample); },
                [&](const ToCameraWriter& step) { pipeline.handle_camera_sample(step.sample); },
                [&](const Pause& step) { pipeline.lock().pause(step.at.count()); },
                [&](const Resume& step) { pipeline.lock().resume(step.at.count()); },
                [&](const StopIntake&) { pipeline.lock().stop_intake(); },
                [&](const ExpectClock& step) { EXPECT_EQ(pipeline.clock_ms(step.at.count()), step.milliseconds); },
                [&](const ExpectEndTime& step) {
                    std::optional<Ns> end =
                        pipeline.lock().end_time(step.stop.count()).transform([](std::int64_t nanoseconds) {
                            return Ns(nanoseconds);
                        });
                    EXPECT_EQ(end, step.end);
                },
            },
            c.steps[index]);
    }

    EXPECT_EQ(times_of(screen_log->starts), c.expected.screen_starts);
    EXPECT_EQ(screen_log->appended, c.expected.screen_appended);
    EXPECT_EQ(times_of(camera_log->starts), c.expected.camera_starts);
    EXPECT_EQ(camera_log->appended, c.expected.camera_appended);
    CapturePipeline::Locked state = pipeline.lock();
    EXPECT_EQ(state.stored_error(), c.expected.stored_error);
    EXPECT_EQ(state.camera_started(), c.expected.camera_started);
    // This moves the writer out of the pipeline, so it comes after the other state checks.
    EXPECT_EQ(state.take_camera_writer() != nullptr, c.expected.camera_writer_kept);
    std::vector<std::string> logged;
    for (const CaptureSink::Captured& record : capture->records())
        logged.push_back(record.message + ": " + record.field("err"));
    EXPECT_EQ(logged, c.expected.logged);
}

CoreError screen_start_failure()
{
    return CoreError::platform("could not start writing: disk full (/tmp/recording.mov)");
}

CoreError camera_start_failure()
{
    return CoreError::platform("could not start writing: camera gone (/tmp/webcam.mov)");
}

constexpr auto screen_track = TrackKind::Screen;
constexpr auto system_track = TrackKind::SystemAudio;
constexpr auto microphone_track = TrackKind::Microphone;

TEST(CapturePipeline, DecidesWhichSamplesAreWrittenAndWhen)
{
    // The expected lists are exact and in order of arrival, not of time: a frame at 8 s that
    // arrives after the pause from 10 s to 12 s has closed is shifted by the earlier 3 s alone,
    // while the one at 12 s is shifted by 3 + 2 = 5 s. The cases for unusable times and flags end
    // with a good frame at 6 s, and a session starting at 6 s proves that the bad samples before
    // it did not start one.
    const std::vector<Case> cases = {
        // ---- the session starts at the first accepted sample --------------------------------
        {"the first frame starts the movie at its own time", {}, {frame(5s), frame(7s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s), written(screen_track, 7s)}}},
        {"audio may start the session as well as a frame", {}, {system_audio(3s), frame(3500ms), microphone(4s)},
            {.screen_starts = {3s},
                .screen_appended = {written(system_track, 3s), written(screen_track, 3500ms),
                    written(microphone_track, 4s)}}},

        // ---- pauses ---------------------------------------------------------------------------
        {"a pause drops what falls into it and shifts what follows by its length", {},
            {frame(5s), Pause{10s}, frame(11s), Resume{13s}, frame(13s), frame(20s)},
            {.screen_starts = {5s},
                .screen_appended = {written(screen_track, 5s), written(screen_track, 13s, 3s),
                    written(screen_track, 20s, 3s)}}},
        {"a late sample stamped before an open pause is still written", {},
            {frame(5s), Pause{10s}, system_audio(9900ms)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s), written(system_track, 9900ms)}}},
        {"pausing twice keeps the first pause start", {},
            {frame(5s), Pause{10s}, Pause{11s}, Resume{13s}, frame(10500ms), frame(13s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s), written(screen_track, 13s, 3s)}}},
        {"a resume without a pause changes nothing", {}, {frame(5s), Resume{8s}, frame(9s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s), written(screen_track, 9s)}}},
        {"a resume read before its pause start closes an empty pause", {},
            {frame(5s), Pause{10s}, Resume{9s}, frame(10s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s), written(screen_track, 10s)}}},
        {"a pause before the first sample moves the session start back by its length", {},
            {Pause{2s}, frame(3s), Resume{4s}, frame(4500ms)},
            {.screen_starts = {2500ms}, .screen_appended = {written(screen_track, 4500ms, 2s)}}},
        {"the offset counts only the pauses that ended at or before the sample", {},
            {frame(1s), Pause{4s}, Resume{7s}, Pause{10s}, Resume{12s}, frame(8s), frame(12s)},
            {.screen_starts = {1s},
                .screen_appended = {written(screen_track, 1s), written(screen_track, 8s, 3s),
                    written(screen_track, 12s, 5s)}}},

        // ---- presentation times ---------------------------------------------------------------
        {"a rational time is truncated toward zero", {}, {frame(sample_at(rational(-1, 3))), system_audio(1s)},
            {.screen_starts = {Ns(-333'333'333)},
                .screen_appended = {written(screen_track, rational(-1, 3)), written(system_track, 1s)}}},
        {"a value whose product with 10^9 overflows 64 bits converts exactly", {},
            {frame(sample_at(rational(9'223'372'036'854'775, 1'000'000)))},
            {.screen_starts = {Ns(9'223'372'036'854'775'000)},
                .screen_appended = {written(screen_track, rational(9'223'372'036'854'775, 1'000'000))}}},
        {"a time beyond the 64-bit nanosecond range is ignored", {},
            {frame(sample_at(rational(std::numeric_limits<std::int64_t>::max(), 1))), frame(6s)},
            {.screen_starts = {6s}, .screen_appended = {written(screen_track, 6s)}}},
        {"a timescale that is not positive is ignored", {},
            {frame(sample_at(rational(5, 0))), frame(sample_at(rational(-5, -1))), frame(6s)},
            {.screen_starts = {6s}, .screen_appended = {written(screen_track, 6s)}}},
        {"invalid, not ready and untimed samples are ignored", {},
            {frame([] {
                 // A sample that would otherwise start the session at 5 s, with one flag cleared,
                 // so nothing else can be the reason it is ignored.
                 pellix_sample sample = sample_at(host(5s));
                 sample.valid = 0;
                 return sample;
             }()),
                frame([] {
                    pellix_sample sample = sample_at(host(5s));
                    sample.data_ready = 0;
                    return sample;
                }()),
                frame(sample_at({5, nanosecond_timescale, 0})), frame(6s)},
            {.screen_starts = {6s}, .screen_appended = {written(screen_track, 6s)}}},

        // ---- writers that cannot start ----------------------------------------------------------
        {"a screen writer that cannot start stops all intake and keeps its message",
            {.screen_start_error = screen_start_failure()},
            {frame(5s), frame(6s), system_audio(6s), microphone(6s), camera(6s), clock(6s, std::nullopt),
                end_time(20s, std::nullopt)},
            {.screen_starts = {5s}, .stored_error = "could not start writing: disk full (/tmp/recording.mov)"}},
        {"a camera writer that cannot start is dropped and the recording goes on",
            {.camera_start_error = camera_start_failure()}, {frame(5s), camera(5500ms), camera(6s), frame(6s)},
            {.screen_starts = {5s},
                .screen_appended = {written(screen_track, 5s), written(screen_track, 6s)},
                .camera_starts = {5s},
                .camera_writer_kept = false,
                .logged = {"webcam recording failed to start: "
                           "platform error: could not start writing: camera gone (/tmp/webcam.mov)"}}},

        // ---- the camera movie ---------------------------------------------------------------------
        {"camera frames before the first screen sample are lost; the camera joins the screen's timeline", {},
            {camera(1s), Pause{2s}, Resume{4s}, frame(4500ms), camera(5s)},
            {.screen_starts = {2500ms},
                .screen_appended = {written(screen_track, 4500ms, 2s)},
                .camera_starts = {2500ms},
                .camera_appended = {written(screen_track, 5s, 2s)},
                .camera_started = true}},
        {"camera frames inside a pause are dropped and later ones shifted", {},
            {frame(5s), camera(6s), Pause{10s}, camera(11s), Resume{13s}, camera(14s)},
            {.screen_starts = {5s},
                .screen_appended = {written(screen_track, 5s)},
                .camera_starts = {5s},
                .camera_appended = {written(screen_track, 6s), written(screen_track, 14s, 3s)},
                .camera_started = true}},

        // ---- stopping -------------------------------------------------------------------------------
        {"after intake stops nothing is written and the clock still answers", {},
            {frame(5s), camera(5s), StopIntake{}, frame(6s), camera(6s), clock(6s, 1000)},
            {.screen_starts = {5s},
                .screen_appended = {written(screen_track, 5s)},
                .camera_starts = {5s},
                .camera_appended = {written(screen_track, 5s)},
                .camera_started = true}},

        // ---- the recording clock ----------------------------------------------------------------------
        {"the clock starts with the session and counts a reading before it as 0", {},
            {clock(1s, std::nullopt), frame(5s), clock(5001ms, 1), clock(4s, 0)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s)}}},
        {"the clock gives none inside a pause, open or past, and leaves paused time out", {},
            {frame(5s), Pause{10s}, clock(10s, std::nullopt), clock(12s, std::nullopt), clock(9999ms, 4999),
                Resume{13s}, clock(11s, std::nullopt), clock(13s, 5000), clock(20s, 12000)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s)}}},
        {"the clock gives none from 2^32 ms on", {},
            {frame(0s), clock(4'294'967'295ms, 4'294'967'295u), clock(4'294'967'296ms, std::nullopt)},
            {.screen_starts = {0s}, .screen_appended = {written(screen_track, 0s)}}},

        // ---- the end time -----------------------------------------------------------------------------
        {"stopping while paused ends at the pause start less the earlier pauses", {},
            {frame(5s), Pause{10s}, Resume{13s}, Pause{15s}, end_time(20s, 12s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s)}}},
        {"pauses of 3 s and 2 s leave 15 s of a stop 20 s after the first sample", {},
            {frame(1s), Pause{4s}, Resume{7s}, Pause{10s}, Resume{12s}, end_time(21s, 16s)},
            {.screen_starts = {1s}, .screen_appended = {written(screen_track, 1s)}}},
        {"the end is never before the session start", {}, {frame(5s), end_time(4s, 5s)},
            {.screen_starts = {5s}, .screen_appended = {written(screen_track, 5s)}}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(CapturePipeline, WritersAreTakenOnce)
{
    auto log = std::make_shared<WriterLog>();
    CapturePipeline pipeline(std::make_unique<RecordingWriter>(log), std::make_unique<RecordingWriter>(log));
    CapturePipeline::Locked state = pipeline.lock();
    // The first call hands over ownership, so later calls find nothing; whoever is to finish a
    // movie must keep the pointer it got.
    EXPECT_NE(state.take_screen_writer(), nullptr);
    EXPECT_EQ(state.take_screen_writer(), nullptr);
    EXPECT_NE(state.take_camera_writer(), nullptr);
    EXPECT_EQ(state.take_camera_writer(), nullptr);
}

// Null writers are accepted. A camera frame cannot start a session either, so without a screen
// writer the start stays unset and the clock has no answer.
TEST(CapturePipeline, WithoutAScreenWriterNoSessionStarts)
{
    CapturePipeline pipeline(nullptr, nullptr);
    pipeline.handle_sample(TrackKind::Screen, sample_at(host(5s)));
    pipeline.handle_camera_sample(sample_at(host(5s)));
    EXPECT_EQ(pipeline.lock().session_start(), std::nullopt);
    EXPECT_EQ(pipeline.clock_ms(6'000'000'000), std::nullopt);
}

TEST(CapturePipeline, TheStreamStopCallbackGetsTheTextOnlyWhileInstalled)
{
    CapturePipeline pipeline(nullptr, nullptr);
    std::vector<std::string> received;
    // With no callback set, the text is dropped, not kept for the one installed next.
    pipeline.notify_stream_stopped("before");
    pipeline.set_stream_stop([&](std::string text) { received.push_back(std::move(text)); });
    pipeline.notify_stream_stopped("The stream stopped.");
    pipeline.clear_stream_stop();
    pipeline.notify_stream_stopped("after");
    EXPECT_EQ(received, std::vector<std::string>{"The stream stopped."});
}

// Holds the lock on this thread while another one notifies. If the notification needed the same
// lock, a stream that stops while the pipeline is busy would block its reporter until the lock was
// released.
TEST(CapturePipeline, TheStreamStopCallbackDoesNotWaitForThePipelineLock)
{
    CapturePipeline pipeline(nullptr, nullptr);
    std::promise<std::string> received;
    pipeline.set_stream_stop([&](std::string text) { received.set_value(std::move(text)); });
    CapturePipeline::Locked held = pipeline.lock();
    // launch::async forces a thread of its own; a deferred task would not run until get() and
    // would never report ready.
    std::future<void> notified = std::async(std::launch::async, [&] { pipeline.notify_stream_stopped("gone"); });
    ASSERT_EQ(notified.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(received.get_future().get(), "gone");
}

} // namespace
} // namespace pellix_capture::pipeline
