/*
 * Runs the real listing against a display server and an audio server to check how window owners
 * and applications playing audio are merged. One player has no window and must be added as an
 * application of its own; the other shares its identity with a test window and must not add a
 * second entry. The window and both sink inputs have to exist before the listing.
 */
#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "pellix_capture/targets/capture_targets.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_capture::targets {
namespace {

using namespace std::chrono_literals;
using pellix_core::domain::capture::AudioAppInfo;
using pellix_platform::pulse::testing::TonePlayer;
using pellix_platform::pulse::testing::wait_for_sink_input;

TEST(ShareableContentAudio, WindowOwnersAreJoinedByTheApplicationsPlayingAudio)
{
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    auto window = pellix_testing::TestWindow::start(300, 200, "plays too");
    ASSERT_TRUE(window) << window.error();
    // A call app without a window, and the window's own application playing under another name.
    const TonePlayer zoom(
        {.frequency = 440, .properties = {"application.process.binary=zoom", "application.name=Zoom"}, .sink = ""});
    // The id equals the test window's identity while the name and the process differ, so the two
    // can be joined by identity alone.
    const TonePlayer owner({.frequency = 660,
        .properties = {"application.id=pellixtestwindow", "application.name=Another name"},
        .sink = ""});
    ASSERT_TRUE(wait_for_sink_input(zoom.pid(), 10s));
    ASSERT_TRUE(wait_for_sink_input(owner.pid(), 10s));

    auto content = list_shareable_content(DesktopWindows::Exclude);
    ASSERT_TRUE(content) << content.error().display();
    // An application known only from its stream is listed without a pid, hence the nullopt.
    EXPECT_EQ(std::ranges::count(content->applications, ContentApplication{std::nullopt, "us.zoom.xos", "Zoom"}), 1);
    // Other tests' windows of the same program may be listed too, each process as one application.
    EXPECT_TRUE(std::ranges::any_of(content->applications, [](const ContentApplication& application) {
        return application.bundle_id == "pellixtestwindow" && application.pid;
    }));
    EXPECT_EQ(std::ranges::count(content->applications, "Another name", &ContentApplication::name), 0)
        << "an application that owns a window and plays is listed as the owner of its window";

    // This takes a listing of its own, so the window and the players must still be alive here.
    auto targets = capture_targets(pellix_macos_bridge::ffi::BridgeApi::linked());
    ASSERT_TRUE(targets) << targets.error().display();
    ASSERT_FALSE(targets->apps.empty());
    EXPECT_EQ(targets->apps.front(), (AudioAppInfo{"us.zoom.xos", "Zoom"}))
        << "a call app without a window comes first";
}

} // namespace
} // namespace pellix_capture::targets
