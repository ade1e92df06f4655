// active_calls, record_call and dismiss_call_prompt through the router of a set-up application,
// on the test audio server: a parec posing as Zoom (through PULSE_PROP, as another app's process)
// is the call, the recordings are real ones, and "screen" recordings use a server of the test's
// own with monitors of its own.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "calls/call_prompt.hpp"
#include "calls/shell_prompt_windows.hpp"
#include "commands/command_app.hpp"
#include "flow/recording_flow.hpp"
#include "pellix_testing/foreign_process.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_testing::ForeignProcess;
using pellix_testing::ScopedEnvironment;
using pellix_testing::audio_streams;
using pellix_testing::video_stream;

// The whole reply as text, so a second call in the list or another order of members would not
// match.
const std::string zoom_in_call = R"([{"app":"Zoom","bundleId":"us.zoom.xos"}])";
const std::string in_progress = R"({"message":"invalid input: a recording is already in progress"})";

// A started process is not yet a call: parec has to connect and open its stream first. Callers
// therefore wait with wait_for_calls before they rely on it.
std::unique_ptr<ForeignProcess> zoom_call()
{
    auto zoom = std::make_unique<ForeignProcess>(std::vector<std::string>{"parec", "--client-name=Zoom", "--raw"},
        std::vector<std::string>{"PULSE_PROP=application.process.binary=zoom"});
    EXPECT_GT(zoom->pid(), 0);
    return zoom;
}

// Asks active_calls until it answers `expected`; how long that took, or none after `bound`.
std::optional<Clock::duration> wait_for_calls(CommandApp& app, std::string_view expected, Clock::duration bound)
{
    const auto started = Clock::now();
    // The time is checked before each question, so a slow last answer can still count a little
    // after the bound.
    while (Clock::now() - started < bound) {
        if (app.call("active_calls") == expected)
            return Clock::now() - started;
        std::this_thread::sleep_for(100ms);
    }
    // Asks once more for the message, so the text shown may be newer than the last one compared.
    // The failure isn't fatal here; callers assert on the empty result.
    ADD_FAILURE() << "active_calls still answers " << app.call("active_calls");
    return std::nullopt;
}

// Looks for the type with its quotes and no space after the colon, so a longer type that only
// begins the same doesn't match. Reading must leave the events in place: the test of a failed
// begin finds the same one twice.
bool has_event(CommandApp& app, std::string_view type)
{
    for (const std::string& event : app.events()) {
        if (event.find(fmt::format(R"("type":"{}")", type)) != std::string::npos)
            return true;
    }
    return false;
}

// Waits for the begin thread to settle: recording, or its failure published.
bool wait_for_begin(CommandApp& app)
{
    // record_call answers before the recording runs, hence the wait. True means settled, not
    // recording: callers that need a running recording check the status themselves. A failure
    // event from earlier in the same application would end the wait at once.
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        if (app.state().recorder->status().state == RecorderState::Recording || has_event(app, "recordingFailed"))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the recording neither began nor failed";
    return false;
}

// stop_recording, then its stop thread waited for until the recorder is idle again.
std::optional<RecordingMeta> stop_and_save(CommandApp& app)
{
    // Gives the recording some length before it is stopped.
    std::this_thread::sleep_for(1500ms);
    // Read before the stop, while the status still belongs to this recording; it is the key for
    // the library lookup at the end.
    const auto id = app.state().recorder->status().recording_id;
    if (!id) {
        ADD_FAILURE() << "nothing was recording";
        return std::nullopt;
    }
    // The command answers before the file is finished, so the answer alone says nothing about the
    // save.
    EXPECT_EQ(app.call("stop_recording"), "null");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app.state().recorder->status().state != RecorderState::Idle && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // The loop ends on idle or on the deadline, so the state is asked again to tell the two apart.
    if (app.state().recorder->status().state != RecorderState::Idle) {
        ADD_FAILURE() << "the recording was not saved within a minute";
        return std::nullopt;
    }
    // Idle alone doesn't prove that the recording was saved; finding its record does.
    auto record = app.state().library->get(*id);
    if (!record) {
        ADD_FAILURE() << record.error().display();
        return std::nullopt;
    }
    return std::move(*record);
}

// Opens the prompt directly, without a call in progress. Its address always names Zoom, even in
// cases that record another app. The windows are settled before it returns, because callers look
// at them right away.
void open_call_prompt(CommandApp& app)
{
    calls::ShellPromptWindows windows(app.windows());
    auto shown = calls::show_call_prompt(windows, "call?mode=start&app=Zoom&id=us.zoom.xos");
    ASSERT_TRUE(shown) << shown.error().display();
    app.settle_windows();
}

// Recognises the prompt by its role, not its address, so one opened in another mode or for another
// app counts too.
bool prompt_open(CommandApp& app)
{
    for (const WindowFacts& window : app.snapshot().windows) {
        if (window.role == calls::call_prompt_label)
            return true;
    }
    return false;
}

// Changes three capture settings and leaves the rest as they are. A failed save is fatal only in
// here, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void use_settings(CommandApp& app, bool hide_cursor, bool hide_desktop_icons)
{
    auto saved = app.state().settings->update([&](pellix_core::config::AppSettings& settings) {
        settings.capture.fps = 15;
        settings.capture.hide_cursor = hide_cursor;
        settings.capture.hide_desktop_icons = hide_desktop_icons;
    });
    ASSERT_TRUE(saved) << saved.error().display();
}

// Reads the request back from the saved bundle, so the tests see what reached the disk. The
// manifest must have a "request" member: it is const, and looking up a missing key in a const
// object is undefined.
std::optional<RecordingRequest> stored_request(const RecordingMeta& record)
{
    const auto manifest = nlohmann::json::parse(pellix_testing::file_content(fs::path(record.bundle_path.text()) / "project.json"));
    // deserialize takes text, so the member is written out again before it is read.
    auto request = RecordingRequest::deserialize(manifest["request"].dump());
    if (!request) {
        ADD_FAILURE() << request.error().display();
        return std::nullopt;
    }
    return std::move(*request);
}

class CallCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both helpers fail fatally only within themselves; the wrappers end SetUp before an
        // application is started without a display or an audio server.
        ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
        ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
    }

    // Runs even when SetUp stopped early, so m_app may still be null.
    void TearDown() override
    {
        // The begin and stop threads share the state: nothing may be left running.
        if (m_app && m_app->state().recorder->status().state != RecorderState::Idle)
            flow::finish_recording(m_app->state().flow);
    }

    std::unique_ptr<CommandApp> m_app;
};

TEST_F(CallCommands, AnotherAppRecordingAsZoomIsACallUntilItStops)
{
    EXPECT_EQ(m_app->call("active_calls"), "[]");
    auto zoom = zoom_call();

    // Waits up to 15 s but expects an answer within 5 s: a slow detection fails with its measured
    // time, and the end of the call is still checked.
    const auto found = wait_for_calls(*m_app, zoom_in_call, 15s);
    ASSERT_TRUE(found);
    EXPECT_LE(*found, 5s);
    zoom->stop();
    EXPECT_TRUE(wait_for_calls(*m_app, "[]", 15s));
}

// The request is the call's own, whatever the settings say of the cursor; the desktop icons
// follow the settings.
TEST_F(CallCommands, AnAudioCallIsRecordedAsACallRecording)
{
    struct Case {
        const char* name;
        std::string bundle_id;
        std::regex title;
    };
    // Titles carry the real time, so only their form is matched. The second app is in no call, so
    // its name falls back to "Call" and the title begins "Call call".
    const Case cases[] = {
        {"the call in progress", "us.zoom.xos", std::regex(R"(^Zoom call \d{4}-\d{2}-\d{2} at \d{2}\.\d{2}$)")},
        {"an app in no call", "com.example.quiet", std::regex(R"(^Call call \d{4}-\d{2}-\d{2} at \d{2}\.\d{2}$)")},
    };
    auto zoom = zoom_call();
    // The title takes its name from the calls in progress, so Zoom has to be detected before the
    // first recording starts.
    ASSERT_TRUE(wait_for_calls(*m_app, zoom_in_call, 15s));
    // Hiding the cursor is switched on here although an audio request leaves it off; a request
    // that followed the settings would differ from the expected one.
    ASSERT_NO_FATAL_FAILURE(use_settings(*m_app, true, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_call_prompt(*m_app));

        EXPECT_EQ(m_app->call("record_call", fmt::format(R"({{"bundleId":"{}","mode":"audio"}})", c.bundle_id)), "null");
        // The prompt is closed and the call stored by the time the command answers, before the
        // begin has settled.
        EXPECT_FALSE(prompt_open(*m_app));
        EXPECT_EQ(m_app->state().current_call().get(), c.bundle_id);
        ASSERT_TRUE(wait_for_begin(*m_app));
        // Also rules out a begin that failed, which wait_for_begin would have let through.
        ASSERT_EQ(m_app->state().recorder->status().kind, RecordingKind::Call);

        auto record = stop_and_save(*m_app);
        ASSERT_TRUE(record);
        EXPECT_EQ(m_app->state().current_call().get(), std::nullopt);
        EXPECT_EQ(record->kind, RecordingKind::Call);
        EXPECT_TRUE(std::regex_match(record->title, c.title)) << record->title;
        // What isn't set below must have its default value, since the whole request is compared.
        // The title is taken from the record because it holds the time; its form was checked
        // above.
        RecordingRequest expected;
        expected.source = CaptureSource::None{};
        expected.system_audio = true;
        expected.microphone = true;
        expected.title = record->title;
        expected.hide_desktop_icons = false;
        EXPECT_EQ(stored_request(*record), expected);
        const auto probe = pellix_testing::ffprobe(fs::path(record->bundle_path.text()) / "recording.mov");
        // No picture at all, and system audio and microphone as two separate streams instead of
        // one mix.
        EXPECT_EQ(video_stream(probe), nullptr);
        EXPECT_EQ(audio_streams(probe), 2u);
    }
}

// Two monitors of a 1280 × 720 server of the test's own, of different widths, so that the size
// of the picture tells which one was recorded.
TEST_F(CallCommands, AScreenCallRecordsTheMainDisplay)
{
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        bool hide_cursor;
        int width;
    };
    // The star before a name is xrandr's mark for the primary monitor. In the first case the
    // second monitor is primary, so the picture is 480 wide; in the other none is, and the first
    // one gives 800.
    const Case cases[] = {
        {"the primary monitor, second", "left", "*right", true, 480},
        {"without a primary monitor the first", "left", "right", false, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no monitor is left from the one before.
        auto server = pellix_testing::PrivateDisplay::start();
        ASSERT_TRUE(server) << server.error();
        // Set after the application started, so the command must go by the DISPLAY of the moment.
        // It is declared after the server and so restored before the server goes.
        ScopedEnvironment display("DISPLAY", server->name());
        // Each geometry is pixels/millimetres for width and height, then the offset. The right
        // monitor starts at 800, and 800 + 480 fills the 1280 pixels. The left one is added first,
        // which makes it the first in the list.
        for (const auto& [monitor, geometry] : {std::pair{c.left, "800/211x720/190+0+0"}, std::pair{c.right, "480/127x720/190+800+0"}}) {
            const auto added = pellix_testing::run_program({"xrandr", "--setmonitor", monitor, geometry, "none"});
            ASSERT_EQ(added.exit_code, 0) << added.errors;
        }
        // The cursor setting changes between the cases because a screen request, unlike an audio
        // one, has to follow it.
        ASSERT_NO_FATAL_FAILURE(use_settings(*m_app, c.hide_cursor, true));

        EXPECT_EQ(m_app->call("record_call", R"({"bundleId":"us.zoom.xos","mode":"screen"})"), "null");
        ASSERT_TRUE(wait_for_begin(*m_app));
        auto record = stop_and_save(*m_app);
        ASSERT_TRUE(record);
        // Checked member by member: the display's id depends on the server, so the picture's width
        // below tells which one was recorded.
        const auto request = stored_request(*record);
        ASSERT_TRUE(request);
        EXPECT_TRUE(std::holds_alternative<CaptureSource::Display>(request->source));
        EXPECT_EQ(request->hide_cursor, c.hide_cursor);
        EXPECT_TRUE(request->hide_desktop_icons);
        EXPECT_FALSE(request->camera);
        EXPECT_FALSE(request->record_shortcuts);
        const auto probe = pellix_testing::ffprobe(fs::path(record->bundle_path.text()) / "recording.mov");
        const nlohmann::json* video = video_stream(probe);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ((*video)["width"], c.width);
        EXPECT_EQ((*video)["height"], 720);
    }
}

// Each refusal comes before the prompt is closed or the call stored: nothing changes.
TEST_F(CallCommands, RefusalsCloseStoreAndRecordNothing)
{
    // Argument errors are plain JSON strings, while the refusal without a display is an object
    // with a message.
    auto argument_error = [](std::string_view key, std::string_view reason) {
        return fmt::format(R"("invalid args `{}` for command `record_call`: {}")", key, reason);
    };
    struct Case {
        const char* name;
        std::string args;
        std::string expected;
        bool without_display = false;
    };
    const std::vector<Case> cases{
        {"a mode that is not one", R"({"bundleId":"x","mode":"video"})",
            argument_error("mode", R"(unknown variant `video`, expected `audio` or `screen`)")},
        {"no bundle id", R"({"mode":"audio"})", argument_error("bundleId", "command record_call missing required key bundleId")},
        {"no mode", R"({"bundleId":"us.zoom.xos"})", argument_error("mode", "command record_call missing required key mode")},
        {"a screen call without a display", R"({"bundleId":"us.zoom.xos","mode":"screen"})",
            R"({"message":"permission denied: screen recording is not allowed"})", true},
    };
    // An open prompt and an earlier call are set up first, so that a refusal which closed the one
    // or replaced the other would be noticed.
    ASSERT_NO_FATAL_FAILURE(open_call_prompt(*m_app));
    m_app->state().current_call().set("com.example.earlier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = m_app->snapshot();
        // Empty except in the case without a display, where DISPLAY is removed for just the one
        // call.
        std::optional<ScopedEnvironment> display;
        if (c.without_display)
            display.emplace("DISPLAY", std::nullopt);

        EXPECT_EQ(m_app->call("record_call", c.args), c.expected);
        // DISPLAY is back before the snapshot, so both snapshots are taken under the same
        // environment.
        display.reset();
        EXPECT_EQ(m_app->snapshot(), before);
        EXPECT_EQ(m_app->state().current_call().get(), "com.example.earlier");
        EXPECT_EQ(m_app->state().recorder->status().state, RecorderState::Idle);
    }
    // Equal snapshots would also come from a prompt that was never open; this rules that out.
    EXPECT_TRUE(prompt_open(*m_app));
}

TEST_F(CallCommands, WhileRecordingOrPausedTheCallIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(use_settings(*m_app, false, true));
    ASSERT_EQ(m_app->call("record_call", R"({"bundleId":"us.zoom.xos","mode":"audio"})"), "null");
    ASSERT_TRUE(wait_for_begin(*m_app));
    // Needed because wait_for_begin is also satisfied by a failure, and an idle recorder would not
    // refuse the calls below.
    ASSERT_EQ(m_app->state().recorder->status().state, RecorderState::Recording);
    // Opened only now, since the successful record_call above would have closed it.
    ASSERT_NO_FATAL_FAILURE(open_call_prompt(*m_app));
    for (const char* mode : {"audio", "screen"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(m_app->call("record_call", fmt::format(R"({{"bundleId":"com.example.other","mode":"{}"}})", mode)),
            in_progress);
        EXPECT_TRUE(prompt_open(*m_app));
        // Still the call being recorded, not the refused one.
        EXPECT_EQ(m_app->state().current_call().get(), "us.zoom.xos");
    }
    // Paused is a state of its own, so a check for Recording alone would let the next call
    // through.
    ASSERT_TRUE(m_app->state().recorder->pause());
    EXPECT_EQ(m_app->call("record_call", R"({"bundleId":"com.example.other","mode":"audio"})"), in_progress);
    EXPECT_TRUE(prompt_open(*m_app));
    EXPECT_EQ(m_app->state().current_call().get(), "us.zoom.xos");

    // Stops from the paused state; the stored call is forgotten then too.
    auto record = stop_and_save(*m_app);
    ASSERT_TRUE(record);
    EXPECT_EQ(m_app->state().current_call().get(), std::nullopt);
}

// The call is forgotten with the failed begin, so its end brings no "call ended" prompt over a
// later recording.
TEST_F(CallCommands, ABeginThatFailsForgetsTheCall)
{
    // Set after SetUp has found the audio server and started the application, so only the
    // recording meets the unreachable one.
    ScopedEnvironment unreachable("PULSE_SERVER", std::string(pellix_testing::absent_audio_server));

    // The command still answers null: the begin fails later on its own thread, and the failure
    // arrives only as an event.
    EXPECT_EQ(m_app->call("record_call", R"({"bundleId":"us.zoom.xos","mode":"audio"})"), "null");
    ASSERT_TRUE(wait_for_begin(*m_app));
    EXPECT_TRUE(has_event(*m_app, "recordingFailed"));
    EXPECT_EQ(m_app->state().recorder->status().state, RecorderState::Idle);
    EXPECT_EQ(m_app->state().current_call().get(), std::nullopt);
    EXPECT_TRUE(m_app->state().library->list()->empty());
    std::vector<fs::path> bundles;
    std::error_code ignored;
    // With an error code a folder that was never made gives an empty loop instead of an exception,
    // and counts as holding no bundle.
    for (const auto& entry : fs::directory_iterator(m_app->state().recordings_dir(), ignored))
        bundles.push_back(entry.path());
    EXPECT_TRUE(bundles.empty());
}

TEST_F(CallCommands, DismissingClosesThePromptIfThereIsOne)
{
    // Without a prompt this is no error: the answer is the same null.
    EXPECT_EQ(m_app->call("dismiss_call_prompt"), "null");
    ASSERT_NO_FATAL_FAILURE(open_call_prompt(*m_app));
    EXPECT_EQ(m_app->call("dismiss_call_prompt"), "null");
    EXPECT_FALSE(prompt_open(*m_app));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
