// choose_music answered in the shell's real file dialog by keys typed on the test X server, as a
// user would.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_storage/project/bundle.hpp"
#include "pellix_testing/file_dialog_answers.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
namespace recording = pellix_core::domain::recording;

// The dialog is a real window, so two threads work together: this one waits for the command's
// reply while the other types the path. It needs a running X server.
TEST(MusicDialog, APickedFileBecomesTheBundlesMusic)
{
    pellix_testing::ScratchFolder sources;
    const fs::path picked = sources / "Intro Theme.MP3";
    pellix_testing::write_content(picked, std::string(50'000, 'm'));
    auto app = CommandApp::start();
    ASSERT_TRUE(app);
    recording::RecordingMeta record;
    record.id = *recording::RecordingId::generate();
    record.title = "Demo";
    record.created_at = pellix_core::time::UtcTime::from_unix(1'740'821'400, 0);
    auto bundle = pellix_storage::project::create_bundle_dir(app->state().recordings_dir(), record.id, record.title);
    ASSERT_TRUE(bundle);
    record.bundle_path = recording::BundlePath(*bundle);
    ASSERT_TRUE(app->state().library->insert(record));

    // Sent without waiting, since the reply cannot come until the dialog has been answered.
    const PendingCall call = app->send("choose_music", fmt::format(R"({{"id":"{}"}})", record.id.to_string()));
    std::string typed;
    // The dialog is found by its title, so this text must match the command's. Error text goes to
    // `typed`, empty on success.
    std::thread user([&] { typed = pellix_testing::type_path_into_file_dialog("Choose music", picked.string()); });
    const Answer reply = app->wait(call);
    // Joined before `typed` is read, as the thread writes to it.
    user.join();
    EXPECT_EQ(typed, "");
    // The extension is lowered for the copy, while the reply keeps the name "Intro Theme".
    const fs::path music = *bundle / "music.mp3";
    EXPECT_EQ(reply.json, fmt::format(R"({{"path":{},"name":"Intro Theme","volume":0.5,"duck":true}})",
                              *pellix_core::json::to_text(pellix_core::json::Node(music.string()))));
    EXPECT_EQ(pellix_testing::file_content(music), pellix_testing::file_content(picked));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
