// The recording control commands through the router of the set-up application, on an X server
// of each test's own (GTK starts once per process, and CTest runs each test in a process of its
// own): the countdown window and the waiting request, the begin of a recording without one, and
// the calls that are refused.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "commands/recording/recording_steps.hpp"
#include "commands/window_properties.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecordingRequest;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;

// Threads asked for by `refusing_thread` while `refusing` holds are refused with EAGAIN; every
// other pthread_create of the process goes to the C library's.
std::atomic<bool> refusing{false};
pthread_t refusing_thread{};

} // namespace
} // namespace pellix_desktop_lib::command_testing

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto system_create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    namespace testing = pellix_desktop_lib::command_testing;
    if (testing::refusing.load() && ::pthread_equal(::pthread_self(), testing::refusing_thread))
        return EAGAIN;
    return system_create(thread, attributes, start, argument);
}

namespace pellix_desktop_lib::command_testing {
namespace {

RecordingRequest titled(std::string title)
{
    RecordingRequest request;
    request.title = std::move(title);
    return request;
}

std::optional<std::string> waiting_title(CommandApp& app)
{
    auto request = app.state().pending.take();
    if (!request)
        return std::nullopt;
    app.state().pending.set(*request);
    return request->title.value_or("");
}

std::vector<std::string> library_titles(CommandApp& app)
{
    std::vector<std::string> titles;
    auto records = app.state().library->list();
    EXPECT_TRUE(records) << records.error().display();
    if (records) {
        for (const auto& record : *records)
            titles.push_back(record.title);
    }
    return titles;
}

class RecordingControl : public testing::Test {
protected:
    // 1280 × 720, no window manager: windows stand exactly where they ask to.
    void SetUp() override
    {
        auto display = PrivateDisplay::start();
        ASSERT_TRUE(display) << display.error();
        m_display.emplace(std::move(*display));
        m_variable.emplace("DISPLAY", m_display->name());
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
    }

    CommandApp& app() { return *m_app; }
    const std::string& display() const { return m_display->name(); }
    std::size_t viewable(std::string_view role, std::size_t expected)
    {
        return viewable_windows(*m_app, display(), role, expected).size();
    }

    // Stops the recording that runs and waits until it is saved.
    void stop_and_wait_for_save()
    {
        const std::size_t before = app().events().size();
        EXPECT_EQ(app().call("stop_recording"), "null");
        EXPECT_TRUE(wait_for_event(app(), saved_event, before)) << "no recording saved";
    }

    std::optional<PrivateDisplay> m_display;
    std::optional<ScopedEnvironment> m_variable;
    std::unique_ptr<CommandApp> m_app;
};

TEST_F(RecordingControl, WithoutACountdownTheRecordingBeginsAtOnceAndTheWaitingRequestStays)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 0));
    app().state().pending.set(titled("Waiting"));
    ASSERT_EQ(app().call("open_capture_bar"), "null");
    ASSERT_EQ(viewable("capture-bar", 1), 1u);

    ASSERT_EQ(app().call("start_recording", display_request("At once")), "null");
    ASSERT_TRUE(wait_for_event(app(), recording_state)) << "no recording began";
    EXPECT_EQ(viewable("countdown", 0), 0u);
    EXPECT_EQ(viewable("capture-bar", 0), 0u);
    // The begin hid main, as it always does.
    EXPECT_EQ(viewable("main", 0), 0u);
    EXPECT_EQ(waiting_title(app()), "Waiting");

    stop_and_wait_for_save();
    EXPECT_EQ(library_titles(app()), std::vector<std::string>{"At once"});
}

// The countdown window: 220 × 220 points in the middle of the 1280 × 720 screen, without a frame
// and above everything. A second start replaces the request and its window.
TEST_F(RecordingControl, ACountdownWaitsInOneWindowAndConfirmRecordsTheLastRequest)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 3));
    ASSERT_EQ(app().call("open_capture_bar"), "null");
    ASSERT_EQ(viewable("capture-bar", 1), 1u);

    ASSERT_EQ(app().call("start_recording", display_request("First")), "null");
    auto countdown = viewable_windows(app(), display(), "countdown", 1);
    ASSERT_EQ(countdown.size(), 1u);
    EXPECT_EQ(countdown[0].width, 220);
    EXPECT_EQ(countdown[0].height, 220);
    EXPECT_EQ(countdown[0].x, (1280 - 220) / 2);
    EXPECT_EQ(countdown[0].y, (720 - 220) / 2);
    auto properties = window_properties(display(), countdown[0].id);
    ASSERT_TRUE(properties);
    EXPECT_TRUE(properties->undecorated);
    EXPECT_TRUE(properties->has_state("_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(properties->title, "Pellix");
    EXPECT_EQ(viewable("main", 0), 0u);
    EXPECT_EQ(viewable("capture-bar", 0), 0u);
    EXPECT_EQ(waiting_title(app()), "First");

    ASSERT_EQ(app().call("start_recording", display_request("Second")), "null");
    EXPECT_EQ(viewable("countdown", 1), 1u);
    EXPECT_EQ(pellix_testing::windows_with_role(display(), "countdown").size(), 1u);
    EXPECT_EQ(waiting_title(app()), "Second");
    EXPECT_EQ(app().state().recorder->status().state, RecorderState::Idle);

    ASSERT_EQ(app().call("confirm_countdown"), "null");
    ASSERT_TRUE(wait_for_event(app(), recording_state)) << "no recording began";
    EXPECT_EQ(viewable("countdown", 0), 0u);
    EXPECT_EQ(waiting_title(app()), std::nullopt);
    stop_and_wait_for_save();
    EXPECT_EQ(library_titles(app()), std::vector<std::string>{"Second"});
}

TEST_F(RecordingControl, CancelShowsMainAndAConfirmWithNothingWaitingStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 3));
    ASSERT_EQ(app().call("start_recording", display_request("Cancelled")), "null");
    ASSERT_EQ(viewable("countdown", 1), 1u);
    ASSERT_EQ(app().call("cancel_countdown"), "null");
    EXPECT_EQ(viewable("countdown", 0), 0u);
    EXPECT_EQ(viewable("main", 1), 1u);
    EXPECT_EQ(waiting_title(app()), std::nullopt);

    ASSERT_EQ(app().call("confirm_countdown"), "null");
    EXPECT_FALSE(wait_for_event(app(), "recorderChanged", 0, std::chrono::seconds(2)));
    EXPECT_EQ(app().state().recorder->status().state, RecorderState::Idle);
    EXPECT_TRUE(library_titles(app()).empty());

    // Also with no countdown at all, and a capture bar open.
    ASSERT_EQ(app().call("open_capture_bar"), "null");
    ASSERT_EQ(viewable("main", 0), 0u);
    ASSERT_EQ(app().call("cancel_countdown"), "null");
    EXPECT_EQ(viewable("main", 1), 1u);
}

// Requests the capture refuses once the begin thread runs: the command has answered null already,
// the failure comes as RecordingFailed with the flow's text, no bundle is left and main is back.
TEST_F(RecordingControl, ARequestTheCaptureRefusesFailsOnItsThreadAndLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 0));
    struct Case {
        const char* name;
        std::string source;
        const char* message;
    };
    const Case cases[] = {
        {"a window that is gone", R"({"type":"window","windowId":4194303})",
            "not found: window 4194303 (was it closed?)"},
        {"an area off its display",
            fmt::format(R"({{"type":"area","displayId":{},"x":5000,"y":0,"width":320,"height":240}})", first_display_id()),
            "invalid input: area is outside the display"},
        {"audio only without audio", R"({"type":"none"})", "invalid input: choose at least one audio source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(app().call("open_capture_bar"), "null");
        ASSERT_EQ(viewable("main", 0), 0u);
        const std::size_t from = app().events().size();
        const std::string request =
            fmt::format(R"({{"request":{{"source":{},"systemAudio":false,"microphone":false}}}})", c.source);
        ASSERT_EQ(app().call("start_recording", request), "null");
        const auto failed = wait_for_event(app(), R"("type":"recordingFailed")", from);
        ASSERT_TRUE(failed) << "no failure reported";
        EXPECT_EQ(app().events()[*failed], fmt::format(R"({{"type":"recordingFailed","message":"{}"}})", c.message));
        EXPECT_EQ(viewable("main", 1), 1u);
        EXPECT_EQ(app().state().recorder->status().state, RecorderState::Idle);
        std::error_code missing;
        EXPECT_TRUE(std::filesystem::is_empty(app().state().default_recordings_dir, missing) || missing);
        EXPECT_TRUE(library_titles(app()).empty());
    }
}

// Each refused call leaves the folders, the library, the windows and the waiting request as they
// were, with a capture bar open.
TEST_F(RecordingControl, RefusedCallsChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 3));
    app().state().pending.set(titled("Waiting"));
    ASSERT_EQ(app().call("open_capture_bar"), "null");
    ASSERT_EQ(viewable("capture-bar", 1), 1u);
    const Snapshot before = app().snapshot();

    struct Case {
        const char* name;
        const char* command;
        const char* args;
        const char* reply;
    };
    const Case cases[] = {
        // Requests that do not read.
        {"no systemAudio", "start_recording", R"({"request":{"source":{"type":"none"},"microphone":false}})",
            R"("invalid args `request` for command `start_recording`: missing field `systemAudio`")"},
        {"a key twice", "start_recording",
            R"({"request":{"source":{"type":"none"},"systemAudio":true,"systemAudio":false,"microphone":false}})",
            R"("invalid args `request` for command `start_recording`: duplicate field `systemAudio`")"},
        {"an unknown source type", "start_recording",
            R"({"request":{"source":{"type":"screen"},"systemAudio":false,"microphone":false}})",
            R"("invalid args `request` for command `start_recording`: unknown variant `screen`, expected one of `display`, `window`, `device`, `area`, `none`")"},
        // Nothing to pause or resume.
        {"pause while idle", "pause_recording", "{}", R"({"message":"invalid input: not recording"})"},
        {"resume while idle", "resume_recording", "{}", R"({"message":"invalid input: not recording"})"},
        // Capture windows.
        {"a source with a parameter", "open_capture_bar", R"({"source":"area&x=1"})",
            R"({"message":"invalid input: unknown capture source area&x=1"})"},
        {"a display under a point wide", "open_area_picker",
            R"({"display":{"id":1,"name":"D","x":0,"y":0,"width":0.5,"height":720,"isMain":true}})",
            R"({"message":"invalid input: display is not a usable rectangle"})"},
        {"a display taller than X allows", "open_area_picker",
            R"({"display":{"id":1,"name":"D","x":0,"y":0,"width":1280,"height":40000,"isMain":true}})",
            R"({"message":"invalid input: display is not a usable rectangle"})"},
        {"a display far off", "open_area_picker",
            R"({"display":{"id":1,"name":"D","x":1e9,"y":0,"width":1280,"height":720,"isMain":true}})",
            R"({"message":"invalid input: display is not a usable rectangle"})"},
        {"an area too narrow", "submit_area_selection",
            R"({"selection":{"displayId":1,"x":0,"y":0,"width":15.9,"height":500}})",
            R"({"message":"invalid input: area is too small"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app().call(c.command, c.args), c.reply);
        EXPECT_EQ(app().snapshot(), before);
    }
    EXPECT_EQ(waiting_title(app()), "Waiting");
}

// A begin thread the system will not start: while the test's thread sends the call, every thread
// it asks for is refused as the system refuses one past its limits. The command answers, main
// comes back, and nothing runs.
TEST_F(RecordingControl, ABeginThreadThatCannotStartIsAnsweredAndShowsMain)
{
    ASSERT_NO_FATAL_FAILURE(record_with(app(), 0));
    ASSERT_EQ(app().call("open_capture_bar"), "null");
    ASSERT_EQ(viewable("main", 0), 0u);
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    const std::string request = display_request("Never");

    refusing_thread = ::pthread_self();
    refusing.store(true);
    const PendingCall call = app().send("start_recording", request);
    refusing.store(false);
    const Answer answer = app().wait(call);

    EXPECT_TRUE(answer.json.starts_with(R"({"message":"platform error: could not start the recording thread: )"))
        << answer.json;
    EXPECT_EQ(viewable("main", 1), 1u);
    EXPECT_EQ(viewable("capture-bar", 0), 0u);
    bool logged = false;
    for (const auto& record : sink->records())
        logged = logged || (record.message == "could not start recording" && record.level == pellix_core::log::Level::Error);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(wait_for_event(app(), "recorderChanged", 0, std::chrono::seconds(1)));
    EXPECT_EQ(app().state().recorder->status().state, RecorderState::Idle);
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
