// The real executable on an X server of the test's own with the test audio server: a recorder
// posing as Zoom is taken for a call by the call detector, and the prompt opens at its place with
// its route; when the recorder stops, the prompt goes.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "pellix_testing/foreign_process.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_testing::ForeignProcess;
using pellix_testing::PrivateDisplay;
using pellix_testing::ShellProcess;

std::unique_ptr<ForeignProcess> zoom_call()
{
    auto zoom = std::make_unique<ForeignProcess>(std::vector<std::string>{"parec", "--client-name=Zoom", "--raw"},
        std::vector<std::string>{"PULSE_PROP=application.process.binary=zoom"});
    EXPECT_GT(zoom->pid(), 0);
    return zoom;
}

TEST(CallPromptProcessTest, ADetectedCallOpensThePromptAndItsEndClosesIt)
{
    struct Case {
        const char* name;
        bool call_before_start;
    };
    const Case cases[] = {
        {"a call starting while Pellix runs", false},
        // Reported before the application state may exist: it waits for it.
        {"a call going on at start", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = PrivateDisplay::start({"-screen", "0", "1920x1080x24"});
        ASSERT_TRUE(display.has_value()) << display.error();
        pellix_testing::ScratchFolder root;
        std::unique_ptr<ForeignProcess> zoom;
        if (c.call_before_start)
            zoom = zoom_call();
        auto pellix = ShellProcess::start(root.path(), {display->name(), {}, {}});
        ASSERT_TRUE(pellix.has_value()) << pellix.error();
        ASSERT_TRUE(pellix->wait_for_log("shell started", 40s)) << pellix->log() << pellix->standard_error();
        if (!zoom)
            zoom = zoom_call();

        auto prompt = pellix_testing::wait_for_role(display->name(), "call-prompt", 20s);
        ASSERT_TRUE(prompt.has_value()) << prompt.error() << pellix->log();
        // 16 points from the right edge of the 1920 × 1080 screen, 40 below its top.
        EXPECT_EQ(prompt->x, 1920 - 360 - 16);
        EXPECT_EQ(prompt->y, 40);
        EXPECT_EQ(prompt->width, 360);
        EXPECT_EQ(prompt->height, 176);
        EXPECT_TRUE(pellix->wait_for_log("label=call-prompt uri=pellix://localhost/index.html#/call?mode=start&app=Zoom&id=us.zoom.xos", 40s))
            << pellix->log();

        zoom->stop();
        auto closed = pellix_testing::wait_for_no_viewable_role(display->name(), "call-prompt", 20s);
        EXPECT_TRUE(closed.has_value()) << closed.error() << pellix->log();
        EXPECT_EQ(pellix->terminate(), 0);
    }
}

} // namespace
