// pellix_copy_file through its C function with a GTK main loop on a thread of the test, on an X
// server of the test's own; xclip reads the clipboard back as another application would.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "PellixBridge.h"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using pellix_testing::run_program;

std::string clipboard_as(const std::string& target)
{
    const auto result = run_program({"xclip", "-selection", "clipboard", "-t", target, "-o"});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    return result.output;
}

// GTK can be started once per process, so every case runs in this one test, in the order an
// application goes through: no GTK, GTK without its loop running, then the loop.
TEST(CopyFile, OffersTheFileOnlyWhileAGtkLoopRuns)
{
    pellix_testing::ScratchFolder folder;
    const std::string file = (folder / "a b é.mp4").string();
    pellix_testing::write_content(file, "movie");

    EXPECT_FALSE(pellix_copy_file(file.c_str()));

    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    const pellix_testing::ScopedEnvironment display_name("DISPLAY", display->name());
    // GTK's accessibility bridge would connect to a session bus and keep that connection for the
    // life of the process, which the leak checker counts against this test.
    const pellix_testing::ScopedEnvironment no_accessibility("NO_AT_BRIDGE", "1");

    std::atomic<int> stage = 0; // 1 GTK started, 2 the loop may run, -1 GTK failed
    std::thread gtk_thread([&stage] {
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            stage = -1;
            return;
        }
        stage = 1;
        while (stage == 1)
            std::this_thread::yield();
        gtk_main();
    });
    while (stage == 0)
        std::this_thread::yield();
    if (stage != 1) {
        gtk_thread.join();
        FAIL() << "GTK could not open " << display->name();
    }
    EXPECT_FALSE(pellix_copy_file(file.c_str()));

    stage = 2;
    // The loop is running once it has run an idle callback of ours.
    std::atomic<bool> running = false;
    g_idle_add(
        [](gpointer flag) {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            return G_SOURCE_REMOVE;
        },
        &running);
    while (!running)
        std::this_thread::yield();

    ASSERT_TRUE(pellix_copy_file(file.c_str()));
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const std::string expected_uri(uri);
    g_free(uri);
    EXPECT_NE(expected_uri.find("a%20b%20%C3%A9.mp4"), std::string::npos) << expected_uri;
    EXPECT_EQ(clipboard_as("text/uri-list"), expected_uri + "\r\n");
    EXPECT_EQ(clipboard_as("x-special/gnome-copied-files"), "copy\n" + expected_uri);
    EXPECT_EQ(clipboard_as("UTF8_STRING"), file);

    // A file that does not exist is offered all the same.
    const std::string missing = (folder / "gone.mov").string();
    EXPECT_TRUE(pellix_copy_file(missing.c_str()));
    EXPECT_EQ(clipboard_as("UTF8_STRING"), missing);
    EXPECT_FALSE(pellix_copy_file(nullptr));

    g_idle_add(
        [](gpointer) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_thread.join();
}

} // namespace
