// The export commands through the router of a set-up application, with its real settings store
// and export service: what export_recording refuses and remembers, an unknown recording, a worker
// that is gone, and which paths reveal_export, open_export and copy_export accept.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <pthread.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "commands/export_commands/export_steps.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_storage/settings/settings_store.hpp"
#include "pellix_testing/file_manager_service.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;
using namespace std::chrono_literals;

const std::string not_an_exported_file = R"({"message":"invalid input: not an exported file"})";
const std::string unknown_id = "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c";

// A library record with an empty bundle folder in the recordings folder in use.
recording::RecordingMeta add_record(CommandApp& app)
{
    recording::RecordingMeta record;
    record.id = *recording::RecordingId::generate();
    record.title = "Demo";
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    record.duration_ms = 3000;
    auto bundle = pellix_storage::project::create_bundle_dir(app.state().recordings_dir(), record.id, record.title);
    EXPECT_TRUE(bundle) << bundle.error().display();
    record.bundle_path = recording::BundlePath(bundle.value_or(fs::path()));
    EXPECT_TRUE(app.state().library->insert(record));
    return record;
}

TEST(ExportCommands, RefusedExportsSaveAndQueueNothing)
{
    struct Case {
        const char* name;
        std::string arguments;
        // The whole reply, or its beginning for the texts of other layers.
        std::string reply;
        bool whole = true;
        std::function<void(CommandApp&)> prepare = [](CommandApp&) {};
        // What the failure may leave besides the files as they were, by the snapshot's name.
        std::optional<std::string> left_behind = std::nullopt;
    };
    const std::string settings_error = R"("invalid args `settings` for command `export_recording`: )";
    const std::vector<Case> cases = {
        // Arguments the frame refuses before the command runs.
        {"an id that is not a UUID", export_arguments("take-1", small_mp4),
            R"("invalid args `id` for command `export_recording`: )", false},
        {"settings without a quality",
            export_arguments(unknown_id, R"({"format":"mp4","resolution":"p720","fps":30,"captionFiles":false})"),
            settings_error, false},
        {"a frame rate with a fraction",
            export_arguments(unknown_id,
                R"({"format":"mp4","resolution":"p720","fps":29.5,"quality":"standard","captionFiles":false})"),
            settings_error, false},
        // Settings the store will not save.
        {"a caption language that is not a language tag",
            export_arguments(unknown_id,
                R"({"format":"mp4","resolution":"p720","fps":30,"quality":"standard","burnInCaptions":"../de","captionFiles":false})"),
            R"({"message":"invalid input: invalid language"})"},
        // A folder where the settings file goes: the store's rename over it fails, and the store
        // keeps its written temporary file for the next save to overwrite.
        {"a save that fails", export_arguments(unknown_id, small_mp4),
            R"({"message":"storage error: saving settings: )", false,
            [](CommandApp& app) { fs::create_directories(app.data_dir() / "settings.json" / "in the way"); },
            "data:settings.json.tmp"},
    };
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*app);
        const auto before = app->snapshot();
        const std::string settings = app->call("get_settings");
        const std::string reply = app->call("export_recording", c.arguments);
        if (c.whole)
            EXPECT_EQ(reply, c.reply);
        else
            EXPECT_TRUE(reply.starts_with(c.reply)) << reply;
        EXPECT_EQ(app->call("get_settings"), settings);
        EXPECT_EQ(app->call("exporting_recording"), "null");
        auto after = app->snapshot();
        if (c.left_behind)
            after.files.erase(*c.left_behind);
        EXPECT_EQ(after, before);
    }
    // A job queued would have begun by now with its first progress event.
    pellix_testing::pump_gtk_until([] { return false; }, 300ms);
    EXPECT_FALSE(any_export_event(app->events()));
}

TEST(ExportCommands, RefusedFrameRateIsStillRemembered)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const std::string settings =
        R"({"format":"gif","resolution":"source","fps":29,"quality":"max","burnInCaptions":"de","captionFiles":true})";
    EXPECT_EQ(app->call("export_recording", export_arguments(unknown_id, settings)),
        R"({"message":"invalid input: frame rate must be 24, 25, 30, 50 or 60"})");

    const nlohmann::json shown = nlohmann::json::parse(app->call("get_settings"));
    EXPECT_EQ(shown["export"], nlohmann::json::parse(settings));
    // In the file too, not only in memory.
    const auto reloaded = pellix_storage::settings::SettingsStore::load(app->data_dir()).get();
    EXPECT_EQ(reloaded.export_settings.fps, 29u);
    EXPECT_EQ(reloaded.export_settings.burn_in_captions, "de");
    pellix_testing::pump_gtk_until([] { return false; }, 300ms);
    EXPECT_FALSE(any_export_event(app->events()));
    EXPECT_EQ(app->call("exporting_recording"), "null");
}

TEST(ExportCommands, UnknownRecordingIsQueuedAndFailsLater)
{
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->call("export_recording", export_arguments(unknown_id, small_mp4)), "null");
    const FollowedExport followed = follow_export(*app, unknown_id, 60s);
    ASSERT_EQ(followed.events.size(), 2u);
    EXPECT_EQ(followed.events[0].type, "exportProgress");
    EXPECT_EQ(followed.events[0].progress, 0.0);
    EXPECT_EQ(followed.events[1].type, "exportFailed");
    EXPECT_EQ(followed.events[1].message, "not found: recording " + unknown_id);
    EXPECT_EQ(exporting_once_idle(*app), "null");
    // The options were remembered all the same.
    EXPECT_EQ(nlohmann::json::parse(app->call("get_settings"))["export"], nlohmann::json::parse(small_mp4));
}

// The module's audio-track reader, except on the export worker's thread, which it ends as a
// thread is ended from outside: by unwinding that no handler of the worker takes for a failure.
char* audio_tracks_ending_the_exporter(const char* path)
{
    std::array<char, 16> name{};
    pthread_getname_np(pthread_self(), name.data(), name.size());
    if (std::string_view(name.data()) == "pellix-exporter")
        pthread_exit(nullptr);
    return pellix_macos_bridge::ffi::BridgeApi::linked().audio_tracks(path);
}

TEST(ExportCommands, StoppedWorkerIsReported)
{
    auto bridge = pellix_macos_bridge::ffi::BridgeApi::linked();
    bridge.audio_tracks = &audio_tracks_ending_the_exporter;
    CommandAppOptions options;
    options.bridge = bridge;
    auto app = CommandApp::start(std::move(options));
    ASSERT_TRUE(app);
    const recording::RecordingMeta record = add_record(*app);
    const std::string id = record.id.to_string();
    EXPECT_EQ(app->call("export_recording", export_arguments(id, small_mp4)), "null");
    std::string reply;
    const bool refused = pellix_testing::pump_gtk_until(
        [&] {
            reply = app->call("export_recording", export_arguments(id, small_mp4));
            return reply != "null";
        },
        30s, 20ms);
    EXPECT_TRUE(refused) << "the worker did not end";
    EXPECT_EQ(reply, R"({"message":"platform error: export worker stopped"})");
    ASSERT_FALSE(export_events_of(app->events(), id).empty()) << "the worker never took the export";
}

// Which paths the three commands hand on. Each refusal must leave every file as it was and start
// nothing: no xdg-open, no file manager call, no clipboard.
TEST(ExportCommands, OnlyFilesInsideTheExportsFolderAreHandedOn)
{
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    ASSERT_FALSE(display.empty());
    // The test bus clears DISPLAY, as it would for a test of its own, and leaves it cleared; the
    // windows need it meanwhile.
    const pellix_testing::ScopedEnvironment display_kept("DISPLAY", display);
    auto bus = pellix_testing::PrivateSessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    ASSERT_TRUE((*bus)->serve_file_manager().has_value());
    const pellix_testing::ScopedEnvironment display_back("DISPLAY", display);
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    const fs::path recordings = app->state().recordings_dir();
    const fs::path exports = recordings / "Exports";
    const auto refused_everywhere = [&](const std::string& path) {
        for (const char* command : {"reveal_export", "open_export", "copy_export"}) {
            SCOPED_TRACE(command);
            const auto before = app->snapshot();
            EXPECT_EQ(app->call(command, path_argument(path)), not_an_exported_file);
            EXPECT_EQ(app->snapshot(), before);
        }
    };

    {
        SCOPED_TRACE("no Exports folder yet");
        fs::create_directories(recordings);
        refused_everywhere(exports.string());
    }

    fs::create_directories(exports);
    fs::create_directories(recordings / "Exports 2");
    pellix_testing::write_content(exports / "demo.mp4", "movie");
    pellix_testing::write_content(recordings / "Exports 2" / "demo.mp4", "movie");
    pellix_testing::write_content(recordings / "outside.mp4", "movie");
    fs::create_symlink(recordings / "outside.mp4", exports / "leads out.mp4");
    const fs::path inside = exports / "demo.mp4";
    const struct {
        const char* name;
        std::string path;
    } refused[] = {
        {"a sibling folder whose name begins with Exports", (recordings / "Exports 2" / "demo.mp4").string()},
        {"a missing file", (exports / "missing.mp4").string()},
        {"a relative path to the file", fs::relative(inside, fs::current_path()).string()},
        {"an option", "--help"},
        {"the empty path", ""},
        {"a way out through ..", (exports / ".." / "outside.mp4").string()},
        {"a link inside that leads out", (exports / "leads out.mp4").string()},
        {"a NUL byte after the file", inside.string() + std::string(1, '\0') + "x"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        refused_everywhere(c.path);
    }

    // The Exports folder itself is inside.
    EXPECT_EQ(app->call("reveal_export", path_argument(exports.string())), "null");
    EXPECT_EQ((*bus)->wait_for_shown(1), std::vector<std::vector<std::string>>{{file_uri(exports)}});
    EXPECT_EQ(app->call("open_export", path_argument(exports.string())), "null");
    EXPECT_EQ(app->opener().wait_for_started(1), std::vector<std::vector<std::string>>{{exports.string()}});
    EXPECT_EQ(app->call("copy_export", path_argument(exports.string())), "null");

    // Once the recordings folder moves, its old Exports folder is no longer the one.
    auto settings = app->state().settings->get();
    settings.recordings_dir = app->root() / "Moved";
    ASSERT_TRUE(app->state().settings->save(settings).has_value());
    {
        SCOPED_TRACE("the old Exports folder after a change of the recordings folder");
        refused_everywhere(inside.string());
        refused_everywhere(exports.string());
    }
    EXPECT_EQ((*bus)->wait_for_shown(2, 300ms).size(), 1u) << "a refused reveal reached the file manager";
    EXPECT_EQ(app->opener().started().size(), 1u) << "a refused open started xdg-open";
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
