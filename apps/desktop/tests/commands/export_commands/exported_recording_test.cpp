// The export commands on recordings made through the application's own recording flow on the
// shared test X and audio servers, exported by the real export service and media module; the
// files are read back as other programs read them (ffprobe, xdg-open, the file manager, xclip).

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/command_app.hpp"
#include "commands/export_commands/export_steps.hpp"
#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "pellix_testing/file_manager_service.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
using namespace std::chrono_literals;

constexpr auto recorded_length = 3s;

// Runs `work` on a thread of its own, as the flow must run, with the main loop turning meanwhile
// for the window operations it posts.
void off_the_main_thread(const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    EXPECT_TRUE(pellix_testing::pump_gtk_until([&] { return done.load(); }, 120s));
    worker.join();
}

// A 640 × 360 area of the test X server with its system audio, recorded for 3 s through the
// application's recording flow, as the capture bar's Record button starts it; the saved id.
std::string record_area(CommandApp& app)
{
    auto settings = app.state().settings->get();
    settings.capture.fps = 30;
    EXPECT_TRUE(app.state().settings->save(settings).has_value());
    pellix_core::domain::capture::RecordingRequest request;
    request.source = recording::CaptureSource::Area{flow::testing::first_display_id(), 0, 0, 640, 360};
    request.system_audio = true;

    off_the_main_thread([&] { flow::begin_recording(app.state().flow, request); });
    // Timed from the recorder's own start, so that a slow start does not shorten the recording.
    const auto started =
        std::chrono::steady_clock::now() - std::chrono::milliseconds(app.state().recorder->status().elapsed_ms);
    pellix_testing::pump_gtk_until([&] { return std::chrono::steady_clock::now() >= started + recorded_length; }, 30s);
    off_the_main_thread([&] { flow::finish_recording(app.state().flow); });

    for (const std::string& text : app.events()) {
        const nlohmann::json event = nlohmann::json::parse(text);
        if (event["type"] == "recordingSaved")
            return event["id"];
    }
    ADD_FAILURE() << "the recording was not saved";
    return {};
}

// A second library record of the same recording: its bundle copied beside the first.
std::string copy_of_recording(CommandApp& app, const std::string& id, std::string title)
{
    auto original = app.state().library->get(*recording::RecordingId::parse(id));
    EXPECT_TRUE(original) << original.error().display();
    recording::RecordingMeta copy = *original;
    copy.id = *recording::RecordingId::generate();
    copy.title = std::move(title);
    const fs::path bundle = original->bundle_path.to_path().parent_path() / (copy.id.to_string() + ".pellix");
    fs::copy(original->bundle_path.to_path(), bundle, fs::copy_options::recursive);
    copy.bundle_path = recording::BundlePath(bundle);
    EXPECT_TRUE(app.state().library->insert(copy));
    return copy.id.to_string();
}

// What another application pastes from the clipboard as `target`; the main loop turns meanwhile,
// since it answers for the clipboard.
std::string clipboard_as(const std::string& target)
{
    pellix_testing::ProgramResult result;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        result = pellix_testing::run_program({"timeout", "20", "xclip", "-selection", "clipboard", "-t", target, "-o"});
        done = true;
    });
    pellix_testing::pump_gtk_until([&] { return done.load(); }, 30s);
    reader.join();
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    return result.output;
}

std::vector<fs::path> folder_entries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    return entries;
}

// The export began with progress 0, rose at every report and finished with a file in `exports`.
void expect_finished_in(const FollowedExport& followed, const fs::path& exports)
{
    ASSERT_GE(followed.events.size(), 2u);
    EXPECT_EQ(followed.events.front().type, "exportProgress");
    EXPECT_EQ(followed.events.front().progress, 0.0);
    for (std::size_t index = 1; index + 1 < followed.events.size(); ++index) {
        EXPECT_EQ(followed.events[index].type, "exportProgress");
        EXPECT_GT(followed.events[index].progress, followed.events[index - 1].progress) << "report " << index;
    }
    const ExportEvent& last = followed.events.back();
    ASSERT_EQ(last.type, "exportFinished") << last.message;
    EXPECT_EQ(fs::path(last.path).parent_path(), exports);
    EXPECT_TRUE(fs::is_regular_file(last.path)) << last.path;
}

void expect_named_while_running(const FollowedExport& followed, const std::string& id)
{
    EXPECT_FALSE(followed.answers_while_running.empty()) << "never asked while the export ran";
    for (const std::string& answer : followed.answers_while_running)
        EXPECT_EQ(answer, "\"" + id + "\"");
}

class ExportedRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
        ASSERT_NO_FATAL_FAILURE(pellix_testing::require_audio_server());
        const std::string display = std::getenv("DISPLAY");
        // The test bus clears DISPLAY, as it would for a test of its own, and leaves it cleared;
        // the windows need it meanwhile, and the next test afterwards.
        m_display_kept.emplace("DISPLAY", display);
        auto bus = pellix_testing::PrivateSessionBus::start();
        ASSERT_TRUE(bus) << bus.error();
        m_bus = std::move(*bus);
        ASSERT_TRUE(m_bus->serve_file_manager().has_value());
        m_display_back.emplace("DISPLAY", display);
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
        m_id = record_area(*m_app);
        ASSERT_FALSE(m_id.empty());
    }

    fs::path exports() const { return m_app->state().recordings_dir() / "Exports"; }

    std::optional<pellix_testing::ScopedEnvironment> m_display_kept;
    std::unique_ptr<pellix_testing::PrivateSessionBus> m_bus;
    std::optional<pellix_testing::ScopedEnvironment> m_display_back;
    std::unique_ptr<CommandApp> m_app;
    std::string m_id;
};

TEST_F(ExportedRecording, ExportsAnMp4AndHandsTheFileOn)
{
    // A cancel while nothing runs is not kept for the next export.
    EXPECT_EQ(m_app->call("cancel_export"), "null");
    EXPECT_EQ(m_app->call("export_recording", export_arguments(m_id, small_mp4)), "null");
    const FollowedExport followed = follow_export(*m_app, m_id);
    ASSERT_NO_FATAL_FAILURE(expect_finished_in(followed, exports()));
    expect_named_while_running(followed, m_id);
    EXPECT_EQ(exporting_once_idle(*m_app), "null");

    const std::string movie = followed.events.back().path;
    const nlohmann::json probe = pellix_testing::ffprobe(movie);
    ASSERT_FALSE(probe.is_null());
    std::vector<std::string> codecs;
    for (const auto& stream : probe["streams"])
        codecs.push_back(stream["codec_name"]);
    ASSERT_EQ(codecs, (std::vector<std::string>{"h264", "aac"})) << probe.dump();
    EXPECT_EQ(probe["streams"][0]["height"], 720);
    EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 3.0, 0.1);
    // 30 pictures a second, evenly spaced.
    std::vector<double> pictures = pellix_testing::packet_times(movie, 0);
    std::ranges::sort(pictures);
    EXPECT_NEAR(static_cast<double>(pictures.size()), 90.0, 3.0);
    for (std::size_t index = 1; index < pictures.size(); ++index)
        EXPECT_NEAR(pictures[index] - pictures[index - 1], 1.0 / 30, 0.001) << "picture " << index;

    EXPECT_EQ(m_app->call("reveal_export", path_argument(movie)), "null");
    EXPECT_EQ(m_bus->wait_for_shown(1), std::vector<std::vector<std::string>>{{file_uri(movie)}});

    // Through a link from elsewhere the path goes on as given, not as the file it leads to.
    const fs::path link = m_app->root() / "elsewhere" / "latest export.mp4";
    fs::create_directories(link.parent_path());
    fs::create_symlink(movie, link);
    EXPECT_EQ(m_app->call("open_export", path_argument(movie)), "null");
    EXPECT_EQ(m_app->call("open_export", path_argument(link.string())), "null");
    // Each start is a process of its own; they write in whatever order they run.
    auto started = m_app->opener().wait_for_started(2);
    std::ranges::sort(started);
    std::vector<std::vector<std::string>> expected{{movie}, {link.string()}};
    std::ranges::sort(expected);
    EXPECT_EQ(started, expected);

    EXPECT_EQ(m_app->call("copy_export", path_argument(movie)), "null");
    EXPECT_EQ(clipboard_as("text/uri-list"), file_uri(movie) + "\r\n");
    EXPECT_EQ(clipboard_as("x-special/gnome-copied-files"), "copy\n" + file_uri(movie));
}

TEST_F(ExportedRecording, QueuedExportsRunInTurnAndCancelStopsOnlyTheRunningOne)
{
    const std::string second = copy_of_recording(*m_app, m_id, "Second take");
    const std::string larger =
        R"({"format":"mp4","resolution":"p1080","fps":60,"quality":"high","burnInCaptions":null,"captionFiles":false})";
    EXPECT_EQ(m_app->call("export_recording", export_arguments(m_id, larger)), "null");
    EXPECT_EQ(m_app->call("export_recording", export_arguments(second, small_mp4)), "null");

    // The first runs: it is the one named, and the second only waits.
    ASSERT_TRUE(pellix_testing::pump_gtk_until(
        [&] { return !export_events_of(m_app->events(), m_id).empty(); }, 60s));
    const Answer running = m_app->invoke("exporting_recording");
    ASSERT_FALSE(export_ended(export_events_of(m_app->events(), m_id, running.events_before)))
        << "the first export ended before it could be asked about and cancelled";
    EXPECT_EQ(running.json, "\"" + m_id + "\"");
    EXPECT_TRUE(export_events_of(m_app->events(), second, running.events_before).empty());
    EXPECT_EQ(m_app->call("cancel_export"), "null");

    const FollowedExport first = follow_export(*m_app, m_id);
    ASSERT_FALSE(first.events.empty());
    EXPECT_EQ(first.events.back().type, "exportFailed") << "the cancel came too late";
    const FollowedExport after = follow_export(*m_app, second);
    ASSERT_NO_FATAL_FAILURE(expect_finished_in(after, exports()));
    expect_named_while_running(after, second);
    EXPECT_GT(after.events.front().index, first.events.back().index) << "the second began before the first ended";
    EXPECT_EQ(exporting_once_idle(*m_app), "null");
    // The cancelled export left nothing behind.
    EXPECT_EQ(folder_entries(exports()), std::vector<fs::path>{after.events.back().path});
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
