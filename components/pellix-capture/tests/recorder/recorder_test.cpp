// The recorder's state machine around a real sample pipeline, a real library database and real
// bundle files; the capture, the movie writers, the thumbnail and the clocks are stand-ins.

#include "pellix_capture/recorder/recorder.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "recorder/recorder_fakes.hpp"

namespace pellix_capture::recorder {
namespace {

using namespace testing;
using pellix_core::domain::TrackKind;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::recording::BundlePath;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::events::AppEvent;
using pellix_core::events::EventReceiver;
using pellix_core::events::EventSender;
using pellix_core::log::CaptureSink;
using pellix_testing::file_content;
using pellix_testing::ScratchFolder;
namespace app_event = pellix_core::events::app_event;

// Runs begin, pause, resume and stop against a recorder whose capture, writers, thumbnails and
// clock are fakes, and checks what came out. The fixture's start creates the bundle and marker and
// hands over the fakes, and feed pushes samples into the pipeline, where the first one starts the
// writers. Results are read from the shared journal for the order of steps, from the event
// receiver for what was published, and from the bundle and library for what was kept. Events stay
// queued until read, so a test that compares them has to drain the earlier ones first.
constexpr std::int64_t first_sample_ns = 1'000 * ns_per_s;

std::string state_name(RecorderState state)
{
    // There is no default, so a compiler can warn when a new state lacks a name. The text after
    // the switch covers values outside the enumeration.
    switch (state) {
    case RecorderState::Idle:
        return "idle";
    case RecorderState::Recording:
        return "recording";
    case RecorderState::Paused:
        return "paused";
    case RecorderState::Finishing:
        return "finishing";
    }
    return "?";
}

// One line per event, with what tells events of one kind apart.
std::string describe(const AppEvent& event)
{
    if (const auto* changed = std::get_if<app_event::RecorderChanged>(&event))
        return "changed " + state_name(changed->status.state);
    if (std::holds_alternative<app_event::RecordingSaved>(event))
        return "saved";
    if (std::holds_alternative<app_event::LibraryChanged>(event))
        return "library changed";
    if (const auto* failed = std::get_if<app_event::RecordingFailed>(&event))
        return "failed: " + failed->message;
    // An unexpected event still takes a place in the list, so that exact comparisons fail on it
    // instead of passing it by.
    return "other";
}

// It names no camera, not even for recipes that use one, so a webcam track in the manifest comes
// from what the camera writer reported and not from the request.
RecordingRequest display_request()
{
    RecordingRequest request;
    request.source = CaptureSource::Display{1};
    request.system_audio = true;
    request.title = "Demo";
    return request;
}

// How the fakes behave in one recording. The defaults give one that saves with screen and system
// audio once a sample was fed. A camera movie also reports its picture as `screen`, which the
// recorder turns into the webcam track.
struct Recipe {
    CaptureBehaviour capture{};
    Result<WrittenTracks> screen_finish = WrittenTracks{.screen = true, .system_audio = true};
    bool screen_deletes_its_file = false;
    std::optional<CoreError> screen_start_error{};
    bool camera = false;
    Result<WrittenTracks> camera_finish = WrittenTracks{.screen = true};
};

// Each test gets its own folder, library, clock and recorder. One fixture can hold several
// recordings in turn, but the pipeline, id and bundle members refer to the latest one that was
// started.
class RecorderTest : public ::testing::Test {
protected:
    RecorderTest()
    {
        auto library = pellix_storage::library::Library::open(m_root.path());
        EXPECT_TRUE(library) << library.error().display();
        m_library = std::make_shared<pellix_storage::library::Library>(std::move(*library));
        m_recorder = Recorder::create(
            {m_clock, std::make_shared<LibraryCatalog>(m_library), m_thumbnails}, m_events);
    }

    // Starts a recording as the recording flow does: a bundle with its marker, then the capture.
    void start(Recipe recipe = {})
    {
        auto begun = m_recorder->begin([&]() -> Result<NewRecording> {
            RecordingId id = PELLIX_TRY(RecordingId::generate());
            std::filesystem::path bundle =
                PELLIX_TRY(pellix_storage::project::create_bundle_dir(m_root / "recordings", id, "Demo"));
            RecordingMeta meta{id, "Demo", RecordingKind::Screen, m_clock->utc_now(), 0, BundlePath(bundle)};
            PELLIX_TRY(write_marker(bundle, {meta, display_request()}));

            // The body runs inside begin, so the references to the recipe are still valid. Moving
            // out of it is fine because start has its own copy, and a table case can still read
            // its recipe afterwards.
            auto screen = std::make_unique<FakeWriter>(
                "screen", bundle / "recording.mov", m_journal, std::move(recipe.screen_finish));
            if (recipe.screen_deletes_its_file)
                screen->delete_file_on_finish();
            if (recipe.screen_start_error)
                screen->fail_start(*recipe.screen_start_error);
            std::unique_ptr<FakeWriter> camera;
            if (recipe.camera) {
                camera = std::make_unique<FakeWriter>("camera", bundle / "webcam.mov", m_journal, recipe.camera_finish);
                // As a camera that was opened leaves its movie file behind.
                pellix_testing::write_content(bundle / "webcam.mov", "header");
            }
            // Kept so that feed can reach the pipeline after the capture is handed to the
            // recorder. A new start replaces it.
            m_pipeline = std::make_shared<pipeline::CapturePipeline>(std::move(screen), std::move(camera));
            m_id = id;
            m_bundle = bundle;
            return NewRecording{id, "Demo", bundle, display_request(),
                std::make_unique<FakeCapture>(m_pipeline, m_journal, recipe.capture)};
        });
        // This returns from start only. A test goes on after a failed start, with the failure
        // recorded.
        ASSERT_TRUE(begun) << begun.error().display();
    }

    void feed(std::int64_t ns) { m_pipeline->handle_sample(TrackKind::Screen, sample_at(ns)); }
    // A camera sample does not start the movies by itself in these tests: the screen's first
    // sample is fed before it and sets the common start time.
    void feed_camera(std::int64_t ns) { m_pipeline->handle_camera_sample(sample_at(ns)); }

    // What was published since the last call.
    std::vector<std::string> events()
    {
        std::vector<std::string> seen;
        for (;;) {
            // This does not wait, so work on another thread may not have published yet;
            // events_until is for that. Tests also call this without using the result, to drop
            // events they don't want to compare.
            auto received = m_receiver.try_receive();
            const auto* event = std::get_if<AppEvent>(&received);
            if (!event)
                return seen;
            seen.push_back(describe(*event));
        }
    }

    // Waits for events until one matches `last`, for work on another thread.
    std::vector<std::string> events_until(const std::string& last)
    {
        std::vector<std::string> seen;
        while (seen.empty() || seen.back() != last) {
            // The limit turns a missing event into a failure with a name instead of a test that
            // hangs. It applies to each wait, not to the whole list.
            auto received = m_receiver.receive_for(std::chrono::seconds(10));
            const auto* event = std::get_if<AppEvent>(&received);
            if (!event) {
                ADD_FAILURE() << "no event \"" << last << "\"";
                return seen;
            }
            seen.push_back(describe(*event));
        }
        return seen;
    }

    bool bundle_has(std::string_view name) const { return std::filesystem::exists(m_bundle / name); }

    ScratchFolder m_root;
    // The order of these members matters, since they are initialised from top to bottom: the
    // thumbnails take the journal, the receiver subscribes to the sender and the guard takes the
    // sink. The recorder is made last, in the constructor's body.
    std::shared_ptr<Journal> m_journal = std::make_shared<Journal>();
    // One second before the first sample. Elapsed time counts from the start and the movie from
    // its first sample, so a mix-up of the two shows as a difference of 1'000 ms.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(first_sample_ns - ns_per_s);
    std::shared_ptr<FakeThumbnails> m_thumbnails = std::make_shared<FakeThumbnails>(m_journal);
    std::shared_ptr<pellix_storage::library::Library> m_library;
    EventSender m_events = EventSender::create();
    EventReceiver m_receiver = m_events.subscribe();
    std::shared_ptr<CaptureSink> m_log = std::make_shared<CaptureSink>();
    pellix_core::log::ScopedSink m_log_guard{m_log};
    std::shared_ptr<Recorder> m_recorder;

    std::shared_ptr<pipeline::CapturePipeline> m_pipeline;
    RecordingId m_id;
    std::filesystem::path m_bundle;
};

// --- without a recording ---

TEST_F(RecorderTest, ControlsRefuseWhenNothingRecords)
{
    EXPECT_EQ(m_recorder->status(), RecorderStatus{});
    EXPECT_EQ(m_recorder->pause().error().display(), "invalid input: not recording");
    EXPECT_EQ(m_recorder->resume().error().display(), "invalid input: not recording");
    EXPECT_EQ(m_recorder->stop().error().display(), "invalid input: not recording");
    // A refused control publishes nothing, so listeners see changes only for a recording that
    // exists.
    EXPECT_TRUE(events().empty());
}

TEST_F(RecorderTest, WhileFinishingOnlyTheStatusAnswers)
{
    // The gate holds the stop inside stop_stream on the second thread, which gives this thread a
    // stable Finishing state to look at.
    auto gate = std::make_shared<Gate>();
    start({.capture = {.stream_gate = gate}});
    feed(first_sample_ns);
    std::thread stopper([this] { EXPECT_TRUE(m_recorder->stop()); });
    // Without this wait the checks could run before the stop has begun, and the recorder would
    // still report Recording.
    gate->wait_until_reached();

    EXPECT_EQ(m_recorder->status(), (RecorderStatus{RecorderState::Finishing, m_id, RecordingKind::Screen, 0}));
    EXPECT_EQ(m_recorder->try_status(), m_recorder->status()) << "the stop's blocking work holds no recorder lock";
    EXPECT_EQ(m_recorder->pause().error().display(), "invalid input: not recording");
    EXPECT_EQ(m_recorder->resume().error().display(), "invalid input: not recording");
    EXPECT_EQ(m_recorder->stop().error().display(), "invalid input: not recording");
    // The body sets this flag if it runs. A refused begin has to return before calling it, or a
    // bundle and a capture would be made for nothing.
    bool started_again = false;
    auto second = m_recorder->begin([&]() -> Result<NewRecording> {
        started_again = true;
        return std::unexpected(CoreError::platform("unreachable"));
    });
    EXPECT_EQ(second.error().display(), "invalid input: a recording is already in progress");
    EXPECT_FALSE(started_again);

    // This has to come before the join, as the stop waits for the gate. The five events below also
    // show that none of the refused calls published one.
    gate->open();
    stopper.join();
    EXPECT_EQ(events(), (std::vector<std::string>{"changed recording", "changed finishing", "changed idle", "saved",
                            "library changed"}));
}

// --- status, pause and resume ---

TEST_F(RecorderTest, ElapsedTimeLeavesPausesOutAndStandsStillWhilePaused)
{
    start();
    feed(first_sample_ns);
    m_clock->advance_ms(10'000);
    // The clock stood one second before the sample when the recording started, so these 10'000 ms
    // include that second.
    EXPECT_EQ(m_recorder->status().elapsed_ms, 10'000u);

    auto paused = m_recorder->pause();
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->state, RecorderState::Paused);
    m_clock->advance_ms(30'000);
    EXPECT_EQ(m_recorder->status().elapsed_ms, 10'000u);
    // A second pause changes nothing, but is still announced.
    EXPECT_EQ(m_recorder->pause(), paused);
    m_clock->advance_ms(5'000);

    auto resumed = m_recorder->resume();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->state, RecorderState::Recording);
    // The pause lasted 30 s and 5 s, and none of it counts. The second pause in between must not
    // restart it, or 30 s would be lost from the pause and show up here as recorded time.
    EXPECT_EQ(resumed->elapsed_ms, 10'000u);
    m_clock->advance_ms(1'500);
    EXPECT_EQ(m_recorder->status().elapsed_ms, 11'500u);
    // Resuming a running recording changes nothing, and is announced too.
    EXPECT_EQ(m_recorder->resume()->elapsed_ms, 11'500u);

    EXPECT_EQ(events(), (std::vector<std::string>{"changed recording", "changed paused", "changed paused",
                            "changed recording", "changed recording"}));
    // One pause of 35 s reached the pipeline; the movie counts from the first sample, which came a
    // second after the start.
    ASSERT_TRUE(m_recorder->stop());
    // The clock moved 10 + 30 + 5 + 1.5 = 46.5 s since the start. Less the 35 s paused and the
    // second before the first sample, 10.5 s remain, while the elapsed time was 11.5 s.
    EXPECT_EQ(m_library->get(m_id)->duration_ms, 10'500u);
}

TEST_F(RecorderTest, ElapsedTimeIsTruncatedCappedAndNeverNegative)
{
    start();
    m_clock->advance_ms(1);
    // The clock is now 1'999'999 ns after the start, one nanosecond short of 2 ms, so rounding
    // would give 2.
    m_clock->set(m_clock->now() + 999'999);
    EXPECT_EQ(m_recorder->status().elapsed_ms, 1u) << "truncated to whole milliseconds";

    // Four seconds before the start, which itself lies one second before the first sample. Without
    // the lower limit the negative value would wrap to a huge unsigned one.
    m_clock->set(first_sample_ns - 5 * ns_per_s);
    EXPECT_EQ(m_recorder->status().elapsed_ms, 0u) << "a clock reading before the start";

    // Fifty days are 4'320'000'000 ms, more than 32 bits can hold. The value has to stop at the
    // largest one instead of starting again near zero.
    m_clock->set(first_sample_ns + 50LL * 24 * 3'600 * ns_per_s);
    EXPECT_EQ(m_recorder->status().elapsed_ms, 4'294'967'295u) << "fifty days";
}

// --- where the movies end ---

TEST_F(RecorderTest, MoviesEndAtTheStopLessThePauses)
{
    struct Step {
        enum { Pause, Resume } action;
        std::int64_t at_ms; // after the first sample
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::int64_t stop_ms;
        std::uint32_t duration_ms;
    };
    // With both pauses 20 - 3 - 2 = 15 s remain. Stopped while paused, the last pause runs from 12
    // s to the stop at 20 s, so 20 - 3 - 8 = 9 s remain.
    const Case cases[] = {
        {"no pause", {}, 20'000, 20'000},
        {"pauses of 3 s and 2 s", {{Step::Pause, 5'000}, {Step::Resume, 8'000}, {Step::Pause, 12'000},
                                      {Step::Resume, 14'000}}, 20'000, 15'000},
        // the pause in progress is not recorded time
        {"stopped while paused", {{Step::Pause, 5'000}, {Step::Resume, 8'000}, {Step::Pause, 12'000}}, 20'000, 9'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one clock, so it is set back to a second before the sample for each
        // start.
        m_clock->set(first_sample_ns - ns_per_s);
        start();
        feed(first_sample_ns);
        for (const Step& step : c.steps) {
            m_clock->set(first_sample_ns + step.at_ms * ns_per_ms);
            ASSERT_TRUE(step.action == Step::Pause ? m_recorder->pause() : m_recorder->resume());
        }
        m_clock->set(first_sample_ns + c.stop_ms * ns_per_ms);
        auto saved = m_recorder->stop();
        ASSERT_TRUE(saved) << saved.error().display();
        EXPECT_EQ(saved->duration_ms, c.duration_ms);
        // The writer is given an end on the movie's own time line, with the pauses taken out, and
        // not the clock reading of the stop. For the second case that is 15 s after the first
        // sample, though the clock says 20 s.
        const std::string end = std::to_string(first_sample_ns + c.duration_ms * ns_per_ms);
        // A local copy, because steps returns a new vector for each call and the iterators
        // compared below have to belong to the same one. The journal still holds the earlier
        // cases, but their ends differ, so an old entry cannot satisfy a later case.
        const std::vector<std::string> steps = m_journal->steps();
        EXPECT_NE(std::ranges::find(steps, "screen finish " + end), steps.end());
    }
}

// --- saving ---

TEST_F(RecorderTest, SavingStopsTheCaptureFinishesTheMoviesAndAnnouncesTheRecording)
{
    start({.capture = {.cursor = true, .keys = false}, .camera = true});
    feed(first_sample_ns);
    // The camera's first sample comes 40 ms late, yet its movie is expected to start at the
    // screen's time, so that both movies share one zero.
    feed_camera(first_sample_ns + 40 * ns_per_ms);
    m_clock->set(first_sample_ns + 2'500 * ns_per_ms);
    auto saved = m_recorder->stop();
    ASSERT_TRUE(saved) << saved.error().display();

    const std::string start = std::to_string(first_sample_ns);
    const std::string end = std::to_string(first_sample_ns + 2'500 * ns_per_ms);
    // The whole order is fixed here. The sources stop before the writers finish, so no sample
    // arrives at a finished movie. The capture is released before the thumbnail is taken, which
    // needs the finished screen movie.
    EXPECT_EQ(m_journal->steps(),
        (std::vector<std::string>{"screen start " + start, "camera start " + start, "cursor stopped", "keys stopped",
            "stream stopped", "devices stopped", "camera finish " + end, "screen finish " + end, "capture released",
            "thumbnail of recording.mov"}));
    EXPECT_EQ(events(),
        (std::vector<std::string>{"changed recording", "changed finishing", "changed idle", "saved", "library changed"}));

    // The manual clock gives the same UTC time for each call, so asking again after the stop still
    // yields the start time that went into the meta.
    EXPECT_EQ(*saved, (RecordingMeta{m_id, "Demo", RecordingKind::Screen, m_clock->utc_now(), 2'500, BundlePath(m_bundle)}));
    EXPECT_EQ(m_library->get(m_id), *saved);
    EXPECT_FALSE(bundle_has("recording.inprogress.json"));
    EXPECT_TRUE(bundle_has("thumbnail.jpg"));
    EXPECT_TRUE(bundle_has("webcam.mov"));
    auto manifest = pellix_core::json::parse(file_content(m_bundle / "project.json"));
    ASSERT_TRUE(manifest);
    // The cursor and keys flags are what the capture's stop calls returned, the screen and system
    // audio flags come from the screen writer's finish, and webcam from the camera writer's.
    EXPECT_EQ(pellix_core::json::to_text(*manifest->find("tracks")).value(),
        R"({"cursor":true,"keys":false,"microphone":false,"screen":true,"systemAudio":true,"webcam":true})");
    EXPECT_EQ(manifest->find("recovered"), nullptr);
    EXPECT_EQ(m_recorder->status(), RecorderStatus{});
}

// A failure in a side product costs that product and at most a warning, while stop still succeeds
// with a manifest and a library row.
TEST_F(RecorderTest, SoftFailuresStillSaveTheRecording)
{
    struct Case {
        const char* name;
        Recipe recipe;
        bool feed_camera;
        bool thumbnail_fails;
        bool webcam_kept;
        std::string warning; // "target: message"
    };
    // The first two cases differ in the camera file: a camera that gave no sample leaves just a
    // header, which is deleted, while one that failed to finish may hold usable video and is kept.
    // An empty warning means that nothing at all may be logged at that level.
    const Case cases[] = {
        {"camera never started", {.camera = true}, false, false, false, ""},
        {"camera finish fails",
            {.camera = true, .camera_finish = std::unexpected(CoreError::platform("timed out finishing the recording"))},
            true, false, true, "pellix_capture::pipeline: webcam recording could not be saved"},
        {"stream stop fails", {.capture = {.stream_error = CoreError::platform("ScreenCaptureKit did not respond")}},
            false, false, false, "pellix_capture::session: stopping capture reported an error"},
        {"thumbnail fails", {}, false, true, false, "pellix_capture::recorder: could not write thumbnail"},
        // no video: no picture to take
        {"audio only", {.screen_finish = WrittenTracks{.microphone = true}}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sink for each case, so that the warnings compared below belong to this case alone.
        auto log = std::make_shared<CaptureSink>();
        pellix_core::log::ScopedSink log_guard(log);
        // A thumbnail error stays set once given, so each case gets a new maker. The recorder
        // holds the maker it was created with and has to be made anew too, with the same sender so
        // that the receiver still hears it.
        m_thumbnails = std::make_shared<FakeThumbnails>(m_journal);
        if (c.thumbnail_fails)
            m_thumbnails->fail_with(CoreError::platform("thumbnail: no frame"));
        m_recorder = Recorder::create({m_clock, std::make_shared<LibraryCatalog>(m_library), m_thumbnails}, m_events);
        start(c.recipe);
        feed(first_sample_ns);
        if (c.feed_camera)
            feed_camera(first_sample_ns);
        m_clock->advance_ms(3'000);
        auto saved = m_recorder->stop();
        ASSERT_TRUE(saved) << saved.error().display();
        EXPECT_EQ(events().back(), "library changed");

        EXPECT_EQ(bundle_has("webcam.mov"), c.webcam_kept);
        auto manifest = pellix_core::json::parse(file_content(m_bundle / "project.json"));
        ASSERT_TRUE(manifest);
        // False in all of these cases, including the one that keeps webcam.mov: the manifest lists
        // tracks that finished, not files that happen to exist.
        EXPECT_EQ(*manifest->find("tracks")->find("webcam")->as_bool(), false);
        // A picture needs a screen track in the finished movie. The audio-only case finishes well
        // but has none, so it gets no thumbnail and no warning either.
        const bool video = c.recipe.screen_finish && c.recipe.screen_finish->screen;
        EXPECT_EQ(bundle_has("thumbnail.jpg"), video && !c.thumbnail_fails);
        std::vector<std::string> warnings;
        for (const auto& record : log->records()) {
            if (record.level == pellix_core::log::Level::Warn)
                warnings.push_back(record.target + ": " + record.message);
        }
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

// --- failures ---

TEST_F(RecorderTest, FailedCaptureDeletesTheBundleOnlyWhenNothingWasWritten)
{
    struct Case {
        const char* name;
        Recipe recipe;
        bool feed_sample;
        std::string message;
        bool bundle_kept; // with its movie and marker, for recovery
    };
    // In the first two cases the fake writer never creates its file, as start is not reached or
    // fails before writing. In the third the file is deleted at finish. Only the last leaves
    // recording.mov behind, so only that bundle is kept.
    const Case cases[] = {
        {"no sample ever arrived", {}, false,
            "platform error: nothing was captured; check Screen Recording permission", false},
        {"the screen writer could not start",
            {.screen_start_error = CoreError::platform("could not start writing: No space left on device (x)")}, true,
            "platform error: could not start writing: No space left on device (x)", false},
        {"the writer found nothing to write",
            {.screen_finish = std::unexpected(CoreError::platform("no audio or video was captured")),
                .screen_deletes_its_file = true},
            true, "platform error: no audio or video was captured", false},
        {"finishing timed out after samples were written",
            {.screen_finish = std::unexpected(CoreError::platform("timed out finishing the recording"))}, true,
            "platform error: timed out finishing the recording", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.recipe);
        if (c.feed_sample)
            feed(first_sample_ns);
        m_clock->advance_ms(3'000);
        auto stopped = m_recorder->stop();
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().display(), c.message);
        EXPECT_EQ(events(), (std::vector<std::string>{"changed recording", "changed finishing", "changed idle",
                                "failed: " + c.message}));
        EXPECT_EQ(std::filesystem::exists(m_bundle), c.bundle_kept);
        EXPECT_EQ(bundle_has("recording.mov"), c.bundle_kept);
        EXPECT_EQ(bundle_has("recording.inprogress.json"), c.bundle_kept);
        // A kept bundle has its marker but no manifest, which marks it as unfinished. The library
        // does not list it either.
        EXPECT_FALSE(bundle_has("project.json"));
        EXPECT_EQ(m_library->get(m_id).error().kind(), pellix_core::ErrorKind::NotFound);
        EXPECT_EQ(m_recorder->status(), RecorderStatus{});
    }
}

TEST_F(RecorderTest, FailedLibraryInsertKeepsTheManifestAndTheMarker)
{
    // The recording has to be started first, because the clashing row below needs its id.
    start();
    feed(first_sample_ns);
    // Another record under the same id: the database refuses the second.
    ASSERT_TRUE(m_library->insert({m_id, "Other", RecordingKind::Screen, {}, 0, BundlePath(m_root / "Other.pellix")}));
    m_clock->advance_ms(3'000);

    auto stopped = m_recorder->stop();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), pellix_core::ErrorKind::Storage) << stopped.error().display();
    EXPECT_EQ(events().back(), "failed: " + stopped.error().display());
    // The manifest is written before the library insert and the marker is removed only after it. A
    // refused insert therefore leaves a complete bundle that is still marked as in progress.
    EXPECT_TRUE(bundle_has("project.json"));
    EXPECT_TRUE(bundle_has("recording.inprogress.json"));
    EXPECT_TRUE(bundle_has("recording.mov"));
    // The row that was there first is unchanged; the failed insert did not replace it.
    EXPECT_EQ(m_library->get(m_id)->title, "Other");
}

// --- a failing stream, and races ---

TEST_F(RecorderTest, StreamFailureSavesTheRecordingThenReportsTheStreamsText)
{
    start();
    feed(first_sample_ns);
    m_clock->advance_ms(3'000);
    // Drops the event of the start, so that the list below begins with the stop.
    events();
    m_pipeline->set_stream_stop(m_recorder->stream_stop_handler());
    // The save it sets off runs on another thread, so the test waits for its last event. The
    // stream's text is reported after the saved recording, since the failure ends the recording
    // but does not lose it.
    m_pipeline->notify_stream_stopped("The display was disconnected.");

    EXPECT_EQ(events_until("failed: The display was disconnected."),
        (std::vector<std::string>{"changed finishing", "changed idle", "saved", "library changed",
            "failed: The display was disconnected."}));
    // From the first sample, a second after the start.
    EXPECT_EQ(m_library->get(m_id)->duration_ms, 2'000u);
}

// A user's stop and the stop set off by a failing stream are released together, and exactly one
// may save. The test accepts either winner in a round and checks that the outcome adds up.
TEST_F(RecorderTest, StopAndAutoStopRacingSaveOnce)
{
    std::size_t auto_stops_refused = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // A new journal for each round, so that the count of finished movies below covers this
        // round alone. The writers made in start take the journal that is current then.
        m_journal = std::make_shared<Journal>();
        start();
        feed(first_sample_ns);
        m_clock->advance_ms(1'000);
        events();
        m_pipeline->set_stream_stop(m_recorder->stream_stop_handler());

        std::atomic<bool> go = false;
        // Written by one thread and read after its join, so it needs no atomic, unlike the flag
        // that both threads wait on.
        bool stopper_saved = false;
        std::thread stopper([&] {
            // Spinning lets both threads leave at nearly the same moment. Sleeping or blocking
            // here would spread them out and make the race rare.
            while (!go) {
            }
            // Now one, now the other thread comes first.
            std::this_thread::sleep_for(std::chrono::microseconds(40 * (round % 5)));
            stopper_saved = m_recorder->stop().has_value();
        });
        std::thread stream([&] {
            while (!go) {
            }
            m_pipeline->notify_stream_stopped("stream lost");
        });
        go = true;
        stopper.join();
        stream.join();

        // Whichever lost, the stop that saves has published everything once both threads are done
        // and the auto-stop has reported the stream's failure; that report may come before the
        // saving stop's last events.
        std::vector<std::string> seen = events_until("failed: stream lost");
        // Takes what came after the failure report, since the saving stop may still have had
        // events to publish when that report was made.
        std::ranges::copy(events(), std::back_inserter(seen));
        EXPECT_EQ(std::ranges::count(seen, "saved"), 1) << ::testing::PrintToString(seen);
        EXPECT_EQ(std::ranges::count(seen, "changed finishing"), 1);
        EXPECT_EQ(std::ranges::count_if(m_journal->steps(), [](const std::string& step) {
            return step.starts_with("screen finish");
        }), 1);
        EXPECT_TRUE(m_library->get(m_id));
        EXPECT_EQ(m_recorder->status(), RecorderStatus{});
        // The auto-stop that lost only says so in the log.
        if (stopper_saved)
            ++auto_stops_refused;
    }
    // This reads the fixture's sink, which collects all rounds. When the auto-stop wins, the
    // refusal goes to the caller of stop instead and is not logged, so the two totals have to be
    // equal.
    std::size_t refusals_logged = std::ranges::count_if(m_log->records(), [](const auto& record) {
        return record.message == "auto-stop after stream error failed" &&
            record.field("err") == "invalid input: not recording";
    });
    EXPECT_EQ(refusals_logged, auto_stops_refused);
}

TEST_F(RecorderTest, OfTwoConcurrentStartsExactlyOneBegins)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> bodies = 0;
        std::atomic<bool> go = false;
        // Filled with an error because a result cannot be left unset. Each thread writes its own
        // element, so no lock is needed, and the vector must not grow meanwhile.
        std::vector<Result<RecorderStatus>> outcomes(2, std::unexpected(CoreError::platform("not run")));
        auto starter = [&](std::size_t index) {
            while (!go) {
            }
            outcomes[index] = m_recorder->begin([&]() -> Result<NewRecording> {
                ++bodies;
                // Long enough for the other start to arrive while this one holds the recorder.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // No sample is fed, so the missing writers are never needed, and the bundle path
                // below is not created on disk.
                auto pipeline = std::make_shared<pipeline::CapturePipeline>(nullptr, nullptr);
                return NewRecording{*RecordingId::generate(), "Demo", m_root / "x.pellix", display_request(),
                    std::make_unique<FakeCapture>(pipeline, m_journal, CaptureBehaviour{})};
            });
        };
        std::thread first(starter, 0);
        std::thread second(starter, 1);
        go = true;
        first.join();
        second.join();

        // The losing start is refused before its body runs, so it cannot create a second bundle or
        // capture. That holds whether it arrives during the other body or after it.
        EXPECT_EQ(bodies, 1);
        ASSERT_EQ(std::ranges::count_if(outcomes, [](const auto& outcome) { return outcome.has_value(); }), 1);
        for (const auto& outcome : outcomes) {
            if (!outcome) {
                EXPECT_EQ(outcome.error().display(), "invalid input: a recording is already in progress");
            }
        }
        EXPECT_EQ(m_recorder->status().state, RecorderState::Recording);
        EXPECT_EQ(events(), std::vector<std::string>{"changed recording"});
        // Ends the recording so that the next round starts from idle. Without a sample the stop
        // reports a failure, but the recorder is free again all the same.
        EXPECT_EQ(m_recorder->stop().error().display(),
            "platform error: nothing was captured; check Screen Recording permission");
        // Drops the events of that failed stop, or the next round would not find its single event.
        events();
    }
}

TEST_F(RecorderTest, FailedStartLeavesTheRecorderIdleAndPublishesNothing)
{
    // An error from the body comes back from begin unchanged, and the recorder has to give up its
    // claim on the start.
    auto begun = m_recorder->begin([]() -> Result<NewRecording> {
        return std::unexpected(CoreError::invalid_input("choose at least one audio source"));
    });
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error().display(), "invalid input: choose at least one audio source");
    EXPECT_EQ(m_recorder->status(), RecorderStatus{});
    EXPECT_TRUE(events().empty());
    // A normal start shows that the claim is really gone, which the idle status alone would not
    // prove.
    start();
    EXPECT_EQ(m_recorder->status().state, RecorderState::Recording);
}

} // namespace
} // namespace pellix_capture::recorder
