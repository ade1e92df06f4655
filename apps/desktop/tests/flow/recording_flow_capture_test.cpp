// Recordings begun and finished through the flow with every real part: the shared test X server,
// the linked media module with its synthetic camera and device, the movie writer, the library and
// the settings file. The files are read back as other programs read them.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "flow/test_app.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/decode_check.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::events::AppEvent;
using pellix_testing::file_content;
using pellix_testing::audio_streams;
using pellix_testing::video_stream;
namespace app_event = pellix_core::events::app_event;
using testing::first_display_id;
using testing::run_tool;
using testing::running_bundle;
using testing::TestApp;
using testing::use_capture_fps;

std::int64_t milliseconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The events of a saved recording: the recorder's states while it ran, the first Recording, then
// Finishing, Idle, RecordingSaved and LibraryChanged.
void expect_saved_events(std::vector<AppEvent> seen, const RecordingId& id, RecordingKind kind,
    const std::vector<RecorderState>& while_running = {RecorderState::Recording})
{
    const std::size_t running = while_running.size();
    ASSERT_EQ(seen.size(), running + 4);
    for (std::size_t index = 0; index < running; ++index) {
        const RecorderStatus& status = std::get<app_event::RecorderChanged>(seen[index]).status;
        EXPECT_EQ(status.state, while_running[index]) << "event " << index;
        EXPECT_EQ(status.recording_id, id) << "event " << index;
    }
    EXPECT_EQ(std::get<app_event::RecorderChanged>(seen[running]).status,
        (RecorderStatus{RecorderState::Finishing, id, kind, 0}));
    EXPECT_EQ(seen[running + 1], AppEvent(app_event::RecorderChanged{RecorderStatus{}}));
    EXPECT_EQ(seen[running + 2], AppEvent(app_event::RecordingSaved{id}));
    EXPECT_EQ(seen[running + 3], AppEvent(app_event::LibraryChanged{}));
}

TEST(RecordingFlowCapture, DisplayWithSeparateCursorAndShortcutsIsSaved)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    TestApp test;
    use_capture_fps(test, 15);
    test.app.current_call.set("us.zoom.xos");
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    RecordingRequest request;
    request.source = CaptureSource::Display{first_display_id()};
    request.hide_cursor = true;
    request.record_shortcuts = true;
    // A camera that is not there is left out with a warning, not a failure.
    request.camera = "no-such-camera";

    begin_recording(test.app, request);
    // Scheduled from the recorder's own start, so that slow tool runs on a busy machine do not
    // lengthen the recording.
    const std::chrono::steady_clock::time_point started =
        std::chrono::steady_clock::now() - std::chrono::milliseconds(test.app.recorder->status().elapsed_ms);
    const auto [id, bundle] = running_bundle(test);
    ASSERT_FALSE(bundle.empty());
    EXPECT_TRUE(std::filesystem::exists(bundle / "recording.inprogress.json"));
    EXPECT_EQ(test.windows->calls(), std::vector<std::string>{"hide"});

    std::this_thread::sleep_until(started + std::chrono::milliseconds(600));
    run_tool({"xdotool", "mousemove", "300", "200"});
    std::this_thread::sleep_until(started + std::chrono::milliseconds(1'100));
    run_tool({"xdotool", "key", "ctrl+shift+k"});
    run_tool({"xdotool", "mousemove", "700", "500"});
    std::this_thread::sleep_until(started + std::chrono::seconds(2));
    finish_recording(test.app);

    EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(test.app.current_call.get(), std::nullopt);
    expect_saved_events(test.published(), id, RecordingKind::Screen);

    auto row = test.library->get(id);
    ASSERT_TRUE(row) << row.error().display();
    EXPECT_EQ(row->bundle_path.text(), bundle.native());
    EXPECT_EQ(row->kind, RecordingKind::Screen);
    EXPECT_TRUE(row->title.starts_with("Recording ")) << row->title;
    EXPECT_NEAR(row->duration_ms, 2'000, 500);

    EXPECT_FALSE(std::filesystem::exists(bundle / "recording.inprogress.json"));
    EXPECT_GT(std::filesystem::file_size(bundle / "thumbnail.jpg"), 0u);
    EXPECT_FALSE(file_content(bundle / "cursor.jsonl").empty());
    const std::string keys = file_content(bundle / "keys.jsonl");
    EXPECT_NE(keys.find(R"("k":"⌃⇧K")"), std::string::npos) << keys;
    EXPECT_FALSE(std::filesystem::exists(bundle / "webcam.mov"));
    std::vector<std::string> warnings;
    for (const auto& record : sink->records()) {
        if (record.level == pellix_core::log::Level::Warn)
            warnings.push_back(record.target + ": " + record.message);
    }
    EXPECT_EQ(warnings, std::vector<std::string>{"pellix_capture::session: camera unavailable; recording without it"});

    const nlohmann::json manifest = nlohmann::json::parse(file_content(bundle / "project.json"));
    EXPECT_EQ(manifest["recording"]["id"], id.to_string());
    EXPECT_EQ(manifest["recording"]["title"], row->title);
    EXPECT_EQ(manifest["request"]["hideCursor"], true);
    EXPECT_EQ(manifest["request"]["recordShortcuts"], true);
    EXPECT_EQ(manifest["tracks"]["screen"], true);
    EXPECT_EQ(manifest["tracks"]["cursor"], true);
    EXPECT_EQ(manifest["tracks"]["keys"], true);

    const nlohmann::json probe = pellix_testing::ffprobe(bundle / "recording.mov");
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_type"], "video");
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), row->duration_ms / 1000.0, 0.2);
}

// Every track at once: the display with the pointer kept apart and the shortcuts, the synthetic
// camera, the audio server's output and its microphone, for five seconds of which one is paused.
// The paused second is cut out of the movies, the manifest and the library row alike.
TEST(RecordingFlowCapture, DisplayWithEveryTrackAndAPauseIsSaved)
{
    using std::chrono::steady_clock;
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
    TestApp test;
    use_capture_fps(test, 15);
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    RecordingRequest request;
    request.source = CaptureSource::Display{first_display_id()};
    request.hide_cursor = true;
    request.record_shortcuts = true;
    request.camera = "pellix-test-camera";
    request.system_audio = true;
    request.microphone = true;

    begin_recording(test.app, request);
    // The recorder counts from its claim, before the capture has finished starting, and so does
    // this schedule.
    const steady_clock::time_point started =
        steady_clock::now() - std::chrono::milliseconds(test.app.recorder->status().elapsed_ms);
    const auto [id, bundle] = running_bundle(test);
    ASSERT_FALSE(bundle.empty());
    const std::filesystem::path marker = bundle / "recording.inprogress.json";
    EXPECT_TRUE(std::filesystem::exists(marker));

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run_tool({"xdotool", "mousemove", "300", "200"});
    run_tool({"xdotool", "key", "ctrl+shift+k"});
    run_tool({"xdotool", "mousemove", "700", "500"});
    std::this_thread::sleep_until(started + std::chrono::seconds(2));
    // A loaded machine wakes late and takes its time over each call; the checks below use the
    // moments the calls were made, not the schedule.
    const steady_clock::time_point pausing = steady_clock::now();
    auto paused = test.app.recorder->pause();
    const steady_clock::time_point pause_returned = steady_clock::now();
    ASSERT_TRUE(paused) << paused.error().display();
    EXPECT_NEAR(paused->elapsed_ms, milliseconds_between(started, pausing), 200 + milliseconds_between(pausing, pause_returned));
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::this_thread::sleep_until(started + std::chrono::seconds(3));
    const steady_clock::time_point resuming = steady_clock::now();
    auto resumed = test.app.recorder->resume();
    const steady_clock::time_point resume_returned = steady_clock::now();
    ASSERT_TRUE(resumed) << resumed.error().display();
    std::this_thread::sleep_until(started + std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::exists(marker));
    // What was recorded by now, less the paused second: the saved length, the manifest's and the
    // movies' are this (the stop itself adds a little).
    const steady_clock::time_point stopping = steady_clock::now();
    const std::int64_t recorded_ms = test.app.recorder->status().elapsed_ms;
    const std::int64_t call_slack = milliseconds_between(pausing, pause_returned) + milliseconds_between(resuming, resume_returned);
    EXPECT_NEAR(recorded_ms, milliseconds_between(started, stopping) - milliseconds_between(pausing, resuming),
        200 + call_slack);
    finish_recording(test.app);
    // The recorder takes its end time inside the stop call, after its status was read above: on a
    // loaded machine that can be a good part of a second later, so the lengths may exceed the
    // status by up to the time the call took.
    const double stop_slack_s = static_cast<double>(milliseconds_between(stopping, steady_clock::now())) / 1000.0;
    const auto expect_length = [&](double seconds, double tolerance, const char* what) {
        EXPECT_GE(seconds, recorded_ms / 1000.0 - tolerance) << what;
        EXPECT_LE(seconds, recorded_ms / 1000.0 + stop_slack_s + tolerance) << what;
    };

    expect_saved_events(test.published(), id, RecordingKind::Screen,
        {RecorderState::Recording, RecorderState::Paused, RecorderState::Recording});
    for (const auto& record : sink->records())
        EXPECT_LT(record.level, pellix_core::log::Level::Warn) << record.target << ": " << record.message;

    auto row = test.library->get(id);
    ASSERT_TRUE(row) << row.error().display();
    EXPECT_EQ(row->bundle_path.text(), bundle.native());
    expect_length(row->duration_ms / 1000.0, 0.2, "the saved length");

    EXPECT_FALSE(std::filesystem::exists(marker));
    for (const char* name : {"recording.mov", "webcam.mov", "cursor.jsonl", "keys.jsonl", "thumbnail.jpg"})
        EXPECT_FALSE(file_content(bundle / name).empty()) << name;
    const std::string keys = file_content(bundle / "keys.jsonl");
    EXPECT_NE(keys.find(R"("k":"⌃⇧K")"), std::string::npos) << keys;

    const nlohmann::json manifest = nlohmann::json::parse(file_content(bundle / "project.json"));
    EXPECT_EQ(manifest["recording"]["durationMs"], row->duration_ms);
    EXPECT_EQ(manifest["tracks"],
        nlohmann::json::parse(R"({"cursor":true,"keys":true,"microphone":true,)"
                              R"("screen":true,"systemAudio":true,"webcam":true})"));

    const nlohmann::json screen = pellix_testing::ffprobe(bundle / "recording.mov");
    ASSERT_FALSE(screen.is_null());
    ASSERT_NE(video_stream(screen), nullptr);
    EXPECT_EQ(audio_streams(screen), 2u);
    // The movie's time begins with its first sample, the sound's, which may come up to a few
    // tenths before the screen's first picture; the picture then runs the recorded time.
    expect_length(std::stod(screen["format"]["duration"].get<std::string>()), 0.35, "the screen movie");

    const nlohmann::json camera = pellix_testing::ffprobe(bundle / "webcam.mov");
    ASSERT_FALSE(camera.is_null());
    ASSERT_NE(video_stream(camera), nullptr);
    expect_length(std::stod(camera["format"]["duration"].get<std::string>()), 0.3, "the camera movie");
    EXPECT_EQ(pellix_testing::decoding_errors(bundle / "recording.mov"), "");
    EXPECT_EQ(pellix_testing::decoding_errors(bundle / "webcam.mov"), "");
}

// What a person types while shortcuts are recorded, a password say, is in no file of the bundle
// and in no log record, at the most detailed level. Its characters are ones that no line of those
// files or records holds otherwise (no path, id, number or name has them).
TEST(RecordingFlowCapture, TypedTextReachesNoFileAndNoLog)
{
    pellix_testing::require_display();
    pellix_testing::ScopedEnvironment no_test_devices("PELLIX_TEST_DEVICES", std::nullopt);
    TestApp test;
    use_capture_fps(test, 15);
    pellix_core::log::set_filter("trace");
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    std::optional<pellix_core::log::ScopedSink> installed(std::in_place, sink);
    RecordingRequest request;
    request.source = CaptureSource::Display{first_display_id()};
    request.hide_cursor = true;
    request.record_shortcuts = true;

    begin_recording(test.app, request);
    const auto [id, bundle] = running_bundle(test);
    ASSERT_FALSE(bundle.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string password = "#&!~^";
    run_tool({"xdotool", "type", "--delay", "30", password});
    run_tool({"xdotool", "key", "ctrl+shift+k"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    finish_recording(test.app);
    installed.reset();
    pellix_core::log::set_filter("info");

    ASSERT_TRUE(test.library->get(id)) << "the recording was saved";
    const std::string keys = file_content(bundle / "keys.jsonl");
    // Each typed key is there, without its text; the shortcut with its own.
    EXPECT_NE(keys.find(R"("k":"⌃⇧K")"), std::string::npos) << keys;
    EXPECT_GE(std::ranges::count(keys, '\n'), std::ptrdiff_t(password.size() + 1)) << keys;
    for (const auto& entry : std::filesystem::directory_iterator(bundle)) {
        if (entry.path().extension() == ".json" || entry.path().extension() == ".jsonl") {
            const std::string text = file_content(entry.path());
            EXPECT_EQ(text.find_first_of(password), std::string::npos) << entry.path() << ":\n" << text;
        }
    }
    ASSERT_FALSE(sink->records().empty());
    for (const auto& record : sink->records()) {
        std::string line = record.target + " " + record.message;
        for (const auto& field : record.fields)
            line += " " + field.key + "=" + field.value;
        EXPECT_EQ(line.find_first_of(password), std::string::npos) << line;
    }
}

TEST(RecordingFlowCapture, WindowThatIsGoneFailsAndLeavesNoBundle)
{
    pellix_testing::require_display();
    TestApp test;
    RecordingRequest request;
    request.source = CaptureSource::Window{0x7ffffff0};
    request.record_shortcuts = true;

    begin_recording(test.app, request);

    EXPECT_EQ(test.published(),
        std::vector<AppEvent>{app_event::RecordingFailed{"not found: window 2147483632 (was it closed?)"}});
    EXPECT_EQ(test.windows->calls(), (std::vector<std::string>{"hide", "show"}));
    EXPECT_EQ(test.app.recorder->status().state, RecorderState::Idle);
    EXPECT_TRUE(test.bundles().empty());
}

bool refuse_keys(pellix_key_fn, void*)
{
    return false;
}

// The device branch with the module's synthetic phone (1179 × 2556 with a tone) and camera; the
// key monitor is refused as it is without input monitoring.
TEST(RecordingFlowCapture, DeviceWithCameraIsSavedAtEvenSize)
{
    pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
    TestApp test;
    use_capture_fps(test, 120);
    test.app.bridge.keys_start = refuse_keys;
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink installed(sink);
    RecordingRequest request;
    request.source = CaptureSource::Device{"pellix-test-device"};
    request.system_audio = true;
    request.camera = "pellix-test-camera";
    request.record_shortcuts = true;
    request.title = "Phone demo";

    begin_recording(test.app, request);
    const auto [id, bundle] = running_bundle(test);
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(bundle.filename().string(), "Phone-demo-" + id.to_string().substr(0, 8) + ".pellix");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    finish_recording(test.app);

    expect_saved_events(test.published(), id, RecordingKind::Screen);
    for (const auto& record : sink->records())
        EXPECT_LT(record.level, pellix_core::log::Level::Warn) << record.target << ": " << record.message;
    EXPECT_FALSE(std::filesystem::exists(bundle / "keys.jsonl"));

    const nlohmann::json screen = pellix_testing::ffprobe(bundle / "recording.mov");
    ASSERT_FALSE(screen.is_null());
    const nlohmann::json* video = video_stream(screen);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["width"], 1180);
    EXPECT_EQ((*video)["height"], 2556);
    EXPECT_EQ(audio_streams(screen), 1u);

    const nlohmann::json camera = pellix_testing::ffprobe(bundle / "webcam.mov");
    ASSERT_FALSE(camera.is_null());
    const nlohmann::json* camera_video = video_stream(camera);
    ASSERT_NE(camera_video, nullptr);
    EXPECT_EQ((*camera_video)["width"], 1280);
    EXPECT_EQ((*camera_video)["height"], 720);

    const nlohmann::json manifest = nlohmann::json::parse(file_content(bundle / "project.json"));
    EXPECT_EQ(manifest["recording"]["title"], "Phone demo");
    EXPECT_EQ(manifest["tracks"],
        nlohmann::json::parse(R"({"cursor":false,"keys":false,"microphone":false,)"
                              R"("screen":true,"systemAudio":true,"webcam":true})"));
}

// A display recording with the synthetic camera; once with a camera that goes away after 20
// frames, as an unplugged camera does: its movie ends there and the screen recording goes on.
TEST(RecordingFlowCapture, DisplayWithCameraKeepsRecordingWhenTheCameraGoesAway)
{
    struct Case {
        std::string name;
        std::optional<std::string> fail_after;
        std::size_t fewest_frames;
        std::size_t most_frames;
    };
    const Case cases[] = {
        {"camera throughout", std::nullopt, 25, 70},
        {"camera gone after 20 frames", "20", 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
        pellix_testing::ScopedEnvironment fail_after("PELLIX_TEST_CAMERA_FAIL_AFTER", c.fail_after);
        TestApp test;
        use_capture_fps(test, 15);
        RecordingRequest request;
        request.source = CaptureSource::Display{first_display_id()};
        request.camera = "pellix-test-camera";

        begin_recording(test.app, request);
        const auto [id, bundle] = running_bundle(test);
        ASSERT_FALSE(bundle.empty());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        finish_recording(test.app);
        expect_saved_events(test.published(), id, RecordingKind::Screen);

        const nlohmann::json screen = pellix_testing::ffprobe(bundle / "recording.mov");
        ASSERT_FALSE(screen.is_null());
        EXPECT_GT(std::stod(screen["format"]["duration"].get<std::string>()), 1.8);

        const nlohmann::json camera = pellix_testing::ffprobe(bundle / "webcam.mov");
        ASSERT_FALSE(camera.is_null());
        const nlohmann::json* camera_video = video_stream(camera);
        ASSERT_NE(camera_video, nullptr);
        EXPECT_EQ((*camera_video)["width"], 1280);
        EXPECT_EQ((*camera_video)["height"], 720);
        // The camera's frames were written up to where it went away, at the camera's rate: most
        // come one camera interval apart (a busy machine makes the test camera miss some).
        const std::vector<double> times = pellix_testing::packet_times(bundle / "webcam.mov", 0);
        EXPECT_GE(times.size(), c.fewest_frames);
        EXPECT_LE(times.size(), c.most_frames);
        if (times.size() >= 2) {
            std::vector<double> spacings;
            for (std::size_t index = 1; index < times.size(); ++index)
                spacings.push_back(times[index] - times[index - 1]);
            std::ranges::nth_element(spacings, spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2));
            EXPECT_NEAR(spacings[spacings.size() / 2], 1.0 / 30, 0.008);
            EXPECT_GT(*std::ranges::min_element(spacings), 0.0) << "two frames at one time";
        }
        EXPECT_EQ(pellix_testing::decoding_errors(bundle / "webcam.mov"), "");

        const nlohmann::json manifest = nlohmann::json::parse(file_content(bundle / "project.json"));
        EXPECT_EQ(manifest["tracks"]["webcam"], true);
        EXPECT_EQ(manifest["tracks"]["screen"], true);
    }
}

// Two starts at once: the check for a running recording and the claim are one step, so exactly
// one records and the other is refused without touching it.
TEST(RecordingFlowCapture, OfTwoStartsAtOnceOneRecords)
{
    pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
    TestApp test;
    RecordingRequest request;
    request.source = CaptureSource::Device{"pellix-test-camera"};

    std::thread other([&] { begin_recording(test.app, request); });
    begin_recording(test.app, request);
    other.join();
    auto begun = test.published();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    finish_recording(test.app);

    ASSERT_EQ(begun.size(), 2u);
    const bool refused_first = std::holds_alternative<app_event::RecordingFailed>(begun[0]);
    const AppEvent& started = begun[refused_first ? 1 : 0];
    const AppEvent& refused = begun[refused_first ? 0 : 1];
    EXPECT_EQ(std::get<app_event::RecorderChanged>(started).status.state, RecorderState::Recording);
    EXPECT_EQ(refused, AppEvent(app_event::RecordingFailed{"invalid input: a recording is already in progress"}));
    EXPECT_EQ(test.bundles().size(), 1u);
    auto saved = test.published();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back(), AppEvent(app_event::LibraryChanged{}));
}

} // namespace
} // namespace pellix_desktop_lib::flow
