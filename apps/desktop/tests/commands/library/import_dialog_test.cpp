// import_video without a path, answered in the shell's real file dialog by keys typed on the
// test X server, as a user would.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/file_dialog_answers.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;

// Sends the import, answers the dialog from another thread while this one turns the main loop,
// and gives the reply.
std::string import_answered_by(CommandApp& app, const std::function<std::string()>& answer)
{
    const PendingCall call = app.send("import_video", "{}");
    std::string typed;
    std::thread user([&] { typed = answer(); });
    const Answer reply = app.wait(call);
    user.join();
    EXPECT_EQ(typed, "");
    return reply.json;
}

TEST(ImportDialog, EscapeAnswersNullAndATypedPathIsImported)
{
    pellix_testing::ScratchFolder sources;
    const fs::path source = sources / "Typed take.mp4";
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=2", "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", source.string()}),
        "");
    auto app = CommandApp::start();
    ASSERT_TRUE(app);

    const Snapshot before = app->snapshot();
    EXPECT_EQ(import_answered_by(*app, [] { return pellix_testing::cancel_file_dialog("Import a video"); }), "null");
    EXPECT_TRUE(app->events().empty());
    EXPECT_EQ(app->snapshot(), before);

    const std::string imported = import_answered_by(
        *app, [&] { return pellix_testing::type_path_into_file_dialog("Import a video", source.string()); });
    EXPECT_NE(imported.find(R"("title":"Typed take")"), std::string::npos) << imported;
    EXPECT_EQ(app->events(), std::vector<std::string>{R"({"type":"libraryChanged"})"});
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
