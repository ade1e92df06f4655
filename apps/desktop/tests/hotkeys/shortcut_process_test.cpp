// Ctrl+Shift+2 pressed on the X server of the real `pellix`, as xdotool's synthetic keyboard
// presses it: the capture bar opens and closes, a held key toggles once, other combinations and
// releases do nothing, and a combination another client holds leaves the application running
// without it.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"

// Last: its macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using pellix_testing::PrivateDisplay;
using pellix_testing::ShellProcess;
using pellix_testing::wait_for_no_viewable_role;
using pellix_testing::wait_for_role;
using pellix_testing::windows_with_role;

bool viewable(const std::string& display, std::string_view role)
{
    for (const auto& window : windows_with_role(display, role)) {
        if (window.viewable)
            return true;
    }
    return false;
}

std::size_t count(const std::string& text, std::string_view part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

void press(const std::string& display, const std::string& keys)
{
    auto pressed = pellix_testing::run_display_tool({"xdotool", "key", "--clearmodifiers", keys}, display);
    ASSERT_TRUE(pressed) << pressed.error();
}

struct Started {
    PrivateDisplay display;
    pellix_testing::ScratchFolder root;
    ShellProcess process;
};

// Waits for main and for the end of the setup, whose last step grabs the shortcut.
void wait_until_started(const std::string& display, ShellProcess& process)
{
    auto main = wait_for_role(display, "main", 40s);
    ASSERT_TRUE(main.has_value()) << main.error() << "\n" << process.standard_error();
    ASSERT_TRUE(process.wait_for_log("shell started", 20s)) << process.log();
}

TEST(ShortcutProcess, PressesOpenAndCloseTheCaptureBarAndOnlyPressesOfTheShortcutCount)
{
    auto display = PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    const std::string name = display->name();
    pellix_testing::ScratchFolder root;
    auto process = ShellProcess::start(root.path(), {name, {}, {}});
    ASSERT_TRUE(process.has_value()) << process.error();
    wait_until_started(name, *process);

    press(name, "ctrl+shift+2");
    ASSERT_TRUE(wait_for_role(name, "capture-bar", 20s).has_value()) << process->log();
    EXPECT_TRUE(wait_for_no_viewable_role(name, "main", 5s).has_value()) << "the bar hides main";

    // Other combinations of the key, and the key alone, leave the bar as it is.
    for (const char* keys : {"2", "ctrl+2", "shift+2", "ctrl+alt+shift+2", "ctrl+shift+3"})
        press(name, keys);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(viewable(name, "capture-bar"));

    press(name, "ctrl+shift+2");
    EXPECT_TRUE(wait_for_no_viewable_role(name, "capture-bar", 20s).has_value()) << process->log();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(viewable(name, "main")) << "closing the bar does not bring main back";

    // Held for a second, with the server repeating it every 33 ms after 200 ms, it toggles once;
    // the release does nothing.
    ASSERT_TRUE(pellix_testing::run_display_tool({"xset", "r", "rate", "200", "30"}, name));
    ASSERT_TRUE(pellix_testing::run_display_tool({"xdotool", "keydown", "ctrl+shift+2"}, name));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(pellix_testing::run_display_tool({"xdotool", "keyup", "ctrl+shift+2"}, name));
    EXPECT_TRUE(wait_for_role(name, "capture-bar", 20s).has_value()) << process->log();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(windows_with_role(name, "capture-bar").size(), 1u);
    EXPECT_TRUE(viewable(name, "capture-bar"));
    EXPECT_EQ(count(process->log(), "recording shortcut pressed"), 3u) << process->log();
    EXPECT_TRUE(process->running());
    EXPECT_EQ(process->terminate(), std::optional(0));
}

TEST(ShortcutProcess, ACombinationAnotherClientHoldsIsReportedAndTheApplicationRuns)
{
    auto display = PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    const std::string name = display->name();
    Display* other = XOpenDisplay(name.c_str());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_2), ControlMask | ShiftMask, DefaultRootWindow(other), False,
        GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    pellix_testing::ScratchFolder root;
    auto process = ShellProcess::start(root.path(), {name, {}, {}});
    ASSERT_TRUE(process.has_value()) << process.error();
    wait_until_started(name, *process);
    EXPECT_TRUE(process->wait_for_log("WARN pellix_desktop_lib::hotkeys: Ctrl+Shift+2 is taken by another app; use the "
                                      "menu bar instead err=",
        5s))
        << process->log();
    EXPECT_TRUE(process->running());
    EXPECT_EQ(process->terminate(), std::optional(0));
    XCloseDisplay(other);
}

} // namespace
