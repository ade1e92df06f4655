// A whole recording driven by the commands, on the shared test X server and audio server: an
// area of the first display with the audio server's output and microphone, the pointer kept apart
// and the shortcuts, paused twice and resumed, then stopped and saved.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_app.hpp"
#include "commands/recording/recording_steps.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using namespace std::chrono_literals;

std::size_t streams_of(const nlohmann::json& probe, std::string_view type)
{
    std::size_t count = 0;
    for (const auto& stream : probe["streams"])
        count += stream["codec_type"] == type ? 1 : 0;
    return count;
}

TEST(RecordingCommandsCapture, AnAreaIsRecordedPausedResumedAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(record_with(*app, 0));
    const std::string display = std::getenv("DISPLAY");
    const std::string request = fmt::format(
        R"({{"request":{{"source":{{"type":"area","displayId":{},"x":100,"y":100,"width":320,"height":240}},)"
        R"("systemAudio":true,"microphone":true,"hideCursor":true,"recordShortcuts":true,"title":"Area"}}}})",
        first_display_id());

    ASSERT_EQ(app->call("start_recording", request), "null");
    ASSERT_TRUE(wait_for_event(*app, recording_state)) << "no recording began";
    std::this_thread::sleep_for(1s);

    // While it runs, and while it is paused, another start is refused and the bar stays open.
    ASSERT_EQ(app->call("open_capture_bar"), "null");
    ASSERT_EQ(viewable_windows(*app, display, "capture-bar", 1).size(), 1u);
    const std::string in_progress = R"({"message":"invalid input: a recording is already in progress"})";
    EXPECT_EQ(app->call("start_recording", request), in_progress);

    const nlohmann::json first = nlohmann::json::parse(app->call("pause_recording"));
    EXPECT_EQ(first["state"], "paused");
    std::this_thread::sleep_for(300ms);
    const nlohmann::json second = nlohmann::json::parse(app->call("pause_recording"));
    EXPECT_EQ(second["state"], "paused");
    EXPECT_EQ(second["elapsedMs"], first["elapsedMs"]);
    EXPECT_EQ(nlohmann::json::parse(app->call("recorder_status")), second);
    EXPECT_EQ(app->call("start_recording", request), in_progress);
    EXPECT_EQ(viewable_windows(*app, display, "capture-bar", 1).size(), 1u);
    ASSERT_EQ(app->call("close_capture_bar"), "null");

    EXPECT_EQ(nlohmann::json::parse(app->call("resume_recording"))["state"], "recording");
    std::this_thread::sleep_for(1s);

    const std::size_t before_stop = app->events().size();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(app->call("stop_recording"), "null");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "the stop waited for the save";
    const auto saved = wait_for_event(*app, saved_event, before_stop);
    ASSERT_TRUE(saved) << "no recording saved";
    EXPECT_TRUE(wait_for_event(*app, R"("type":"libraryChanged")", *saved));

    auto records = app->state().library->list();
    ASSERT_TRUE(records) << records.error().display();
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().title, "Area");
    // Two seconds recorded; the paused 300 ms are not among them.
    EXPECT_NEAR(records->front().duration_ms, 2'000, 600);
    const nlohmann::json probe = pellix_testing::ffprobe(std::filesystem::path(records->front().bundle_path.text()) / "recording.mov");
    ASSERT_FALSE(probe.is_null());
    ASSERT_EQ(streams_of(probe, "video"), 1u);
    EXPECT_EQ(streams_of(probe, "audio"), 2u);
    for (const auto& stream : probe["streams"]) {
        if (stream["codec_type"] == "video") {
            EXPECT_EQ(stream["width"], 320);
            EXPECT_EQ(stream["height"], 240);
        }
    }

    // Nothing to stop: answered the same.
    EXPECT_EQ(app->call("stop_recording"), "null");
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
