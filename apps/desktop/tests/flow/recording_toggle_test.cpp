// The recording toggle of the shortcut and the menu-bar item, and the stops it starts, with the
// real recorder recording the shared test X server: each press decides from the recorder's state
// and the windows open at that moment, and however often it is pressed a recording is saved once.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "flow/recording_toggle.hpp"
#include "flow/test_app.hpp"
#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;
using testing::first_display_id;
using testing::TestApp;
using testing::use_capture_fps;

// Notes each request in order and answers `has_window` from `open`, which the test sets by hand.
// Neither showing nor closing changes it, so a test must set `open` itself to play a bar that has
// appeared.
class NotedBar final : public CaptureBarWindows {
public:
    bool has_window(std::string_view label) const override { return label == capture_bar_label && open; }
    void close_window(std::string label) override { calls.push_back("close " + label); }
    pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source) override
    {
        // Noted before the refusal below is looked at, so a refused bar still leaves its "show" in
        // `calls`. A source is added after a space; without one the entry is plain "show".
        calls.push_back(source ? "show " + *source : "show");
        if (refuse)
            return std::unexpected(*refuse);
        return {};
    }

    bool open = false;
    std::optional<pellix_core::CoreError> refuse;
    std::vector<std::string> calls;
};

// Holds every save at the library's door until let go, so that the recorder stays "finishing".
class GatedCatalog final : public pellix_capture::recorder::RecordingCatalog {
public:
    explicit GatedCatalog(std::shared_ptr<pellix_storage::library::Library> library)
        : m_inner(std::move(library))
    {
    }

    // Blocks the recorder's saving thread, not the test's, and then hands the recording to the
    // real catalog, so a save that was held up still ends as a row in the library.
    pellix_core::Result<void> insert(const pellix_core::domain::recording::RecordingMeta& meta) override
    {
        std::unique_lock lock(m_mutex);
        // The predicate lets a save that arrives after `open()` pass without waiting, and sends a
        // spurious wake-up back to sleep.
        m_wake.wait(lock, [this] { return m_open; });
        return m_inner.insert(meta);
    }

    void open()
    {
        // Changed under the mutex, so the change cannot fall between a waiting save's look at
        // `m_open` and its going to sleep, where the wake-up would be lost. The gate stays open
        // from then on.
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_wake.notify_all();
    }

private:
    pellix_capture::recorder::LibraryCatalog m_inner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
};

// Polls every 10 ms and gives up after 30 s with false, which the callers assert on. A state that
// comes and goes between two polls can be missed, so wait for one that lasts: idle after a stop,
// or finishing while the gate is shut.
bool wait_for_state(TestApp& test, RecorderState state)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (test.app.recorder->status().state != state) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The stop thread shows main as its last use of the application, after the recorder is idle.
void wait_for_stop_thread(TestApp& test)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Takes one copy of the calls, so that the test for empty and the look at the last entry see
    // the same list while the stop thread may still be adding to it.
    auto shown = [&test] {
        const auto calls = test.windows->calls();
        return !calls.empty() && calls.back() == "show";
    };
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looks once more after the loop, which ends either on success or on the deadline. A failure
    // is recorded and the caller goes on.
    EXPECT_TRUE(shown());
}

// A library that cannot be listed fails the test and counts as 0 rows, so the caller's own
// comparison still runs.
std::size_t library_rows(TestApp& test)
{
    auto rows = test.library->list();
    EXPECT_TRUE(rows) << rows.error().display();
    return rows ? rows->size() : 0;
}

// Recognises a failed save by the exact text of its log record. If that text changes in the
// recorder, this count stays 0 and the check on it proves nothing.
std::size_t failed_saves(const pellix_core::log::CaptureSink& sink)
{
    std::size_t count = 0;
    for (const auto& record : sink.records())
        count += record.message == "could not save recording" ? 1 : 0;
    return count;
}

void begin_display_recording(TestApp& test)
{
    use_capture_fps(test, 15);
    RecordingRequest request;
    request.source = CaptureSource::Display{first_display_id()};
    begin_recording(test.app, request);
    // Inside a helper this assertion leaves the helper alone: the calling test carries on with a
    // failure noted.
    ASSERT_EQ(test.app.recorder->status().state, RecorderState::Recording);
    // At 15 frames a second, 400 ms is about six frame intervals, so the stop that follows finds a
    // recording with some length.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

TEST(RecordingToggle, WhileIdleOpensTheCaptureBarThenClosesItLeavingMainHidden)
{
    TestApp test;
    NotedBar bar;
    toggle_recording(test.app, bar);
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"show"}));
    // Plays the bar having appeared. With the recorder still idle, the second press can differ
    // from the first through this flag alone.
    bar.open = true;
    toggle_recording(test.app, bar);
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"show", "close capture-bar"}));
    EXPECT_TRUE(test.windows->calls().empty()) << "the main window is not shown again";
    EXPECT_TRUE(test.published().empty());
}

TEST(RecordingToggle, ABarThatCannotOpenPublishesRecordingFailedWithItsText)
{
    TestApp test;
    NotedBar bar;
    bar.refuse = pellix_core::CoreError::platform("no monitor answers");
    toggle_recording(test.app, bar);
    // The expected text is taken from the same error the bar refused with, so the test holds the
    // event to that error's full display form and not to a wording of its own.
    EXPECT_EQ(test.published(), (std::vector<AppEvent>{app_event::RecordingFailed{bar.refuse->display()}}));
    EXPECT_TRUE(test.windows->calls().empty());
}

TEST(RecordingToggleCapture, APressWhileRecordingOrPausedStopsAndSavesOnceHoweverOftenPressed)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        // Built anew for each round, so the paused round starts with an empty library, no window
        // calls and no events from the round before.
        TestApp test;
        auto sink = std::make_shared<pellix_core::log::CaptureSink>();
        pellix_core::log::ScopedSink installed(sink);
        begin_display_recording(test);
        if (paused) {
            ASSERT_TRUE(test.app.recorder->pause());
        }
        // Its `open` stays false, so a press wrongly treated as idle would leave a "show" in
        // `calls`.
        NotedBar bar;
        // A double press, and the stop command on top, before the recorder reaches "finishing".
        toggle_recording(test.app, bar);
        toggle_recording(test.app, bar);
        spawn_stop_recording(test.app);
        ASSERT_TRUE(wait_for_state(test, RecorderState::Idle));
        // Idle is reached before main is shown. Without this second wait the window calls could
        // still lack their "show", and the stop thread could outlive `test`.
        wait_for_stop_thread(test);
        EXPECT_EQ(library_rows(test), 1u);
        EXPECT_EQ(failed_saves(*sink), 0u);
        EXPECT_TRUE(bar.calls.empty()) << "no capture bar while a recording runs";
        // Three requests to stop end in a single "show", so main is brought back once and not once
        // per press.
        EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
        std::size_t saved = 0;
        // `published()` empties the receiver, so the events are counted from one call; a second
        // call would not return them again.
        for (const AppEvent& event : test.published())
            saved += std::holds_alternative<app_event::RecordingSaved>(event) ? 1 : 0;
        EXPECT_EQ(saved, 1u);
    }
}

TEST(RecordingToggleCapture, APressWhileFinishingChangesNothing)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    TestApp test;
    auto gate = std::make_shared<GatedCatalog>(test.library);
    // Replaced before anything is recorded. It has the same kinds of clock and thumbnails and the
    // same event sender as the recorder it replaces; the catalog is what differs.
    test.app.recorder = pellix_capture::recorder::Recorder::create(
        {std::make_shared<pellix_capture::recorder::SystemClock>(), gate,
            std::make_shared<pellix_capture::recorder::MovieThumbnails>()},
        test.events);
    begin_display_recording(test);
    spawn_stop_recording(test.app);
    ASSERT_TRUE(wait_for_state(test, RecorderState::Finishing));
    // Throws away the events of the start and the stop, so that the empty check after the press
    // speaks of the press alone.
    test.published();

    NotedBar bar;
    toggle_recording(test.app, bar);
    EXPECT_TRUE(bar.calls.empty());
    EXPECT_TRUE(test.published().empty());
    // The save is still waiting in the catalog; until the gate opens the recorder cannot become
    // idle and the wait below would time out.
    gate->open();
    ASSERT_TRUE(wait_for_state(test, RecorderState::Idle));
    wait_for_stop_thread(test);
    EXPECT_EQ(library_rows(test), 1u);
}

TEST(RecordingToggleCapture, QuittingSavesARunningRecordingFirst)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    TestApp test;
    begin_display_recording(test);

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> steps;
    auto note = [&](std::string step) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
        wake.notify_all();
    };
    quit_after_saving(test.app, [&] { note("saving"); }, [&] {
        // The rows are counted inside the exit callback, before the step is noted, so "1 saved"
        // shows that the recording was in the library when the exit was asked for and not merely
        // some time later.
        note(std::string("exit, ") + std::to_string(library_rows(test)) + " saved");
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(30), [&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"saving", "exit, 1 saved"}));
    // Both steps are in and compared. Keeping the mutex through the wait below would block a
    // further `note()`.
    lock.unlock();
    wait_for_stop_thread(test);
}

TEST(RecordingToggle, QuittingWhileIdleExitsAtOnce)
{
    TestApp test;
    std::mutex mutex;
    std::condition_variable wake;
    bool saving = false;
    bool exited = false;
    quit_after_saving(test.app, [&] { saving = true; }, [&] {
        std::lock_guard lock(mutex);
        exited = true;
        wake.notify_all();
    });
    std::unique_lock lock(mutex);
    // Works whether the exit callback ran within the call or on another thread: if `exited` is
    // already true, the wait returns without sleeping.
    ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(5), [&] { return exited; }));
    EXPECT_FALSE(saving);
}

} // namespace
} // namespace pellix_desktop_lib::flow
