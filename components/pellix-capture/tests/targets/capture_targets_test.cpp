/*
 * Feeds hand-built ShareableContent values to build_capture_targets and checks the displays,
 * windows, apps and devices that come out, so no display or audio server is needed. Small builders
 * supply an ordinary visible window, and each test then changes just the property it is about.
 * Every call passes own_pid, and entries with that pid stand for the program's own process, which
 * must not show up among the targets.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/targets/capture_targets.hpp"

namespace pellix_capture::targets {
namespace {

// Shared by the fixtures and the build_capture_targets calls; the other pids used below are small
// numbers, so none collides with it.
constexpr pid_t own_pid = 4000;

ContentApplication app(pid_t pid, std::string bundle_id, std::string name)
{
    return ContentApplication{pid, std::move(bundle_id), std::move(name)};
}

// The defaults of 800 × 600, layer 0 and on screen pass every filter, so a window built here is
// left out only for its owner, its title or an explicit size.
ContentWindow window(std::uint32_t id, std::optional<std::string> title, ContentApplication owner, double width = 800,
    double height = 600)
{
    return ContentWindow{
        .id = id, .title = std::move(title), .frame = {0, 0, width, height}, .layer = 0, .on_screen = true, .owner = owner};
}

// Folds the main flag into the text, so that one vector comparison checks names, order and which
// display is main.
std::vector<std::string> names_of_displays(const CaptureTargets& targets)
{
    std::vector<std::string> names;
    for (const auto& display : targets.displays)
        names.push_back(display.name + (display.is_main ? " (main)" : ""));
    return names;
}

// The number in a name is the position in the whole list, with the main display counted: ids {3,
// 7} with main 3 give "Main display" and "Display 2", not "Display 1". The display's id plays no
// part in it.
TEST(CaptureTargets, NamesDisplaysByPositionAndTheMainOne)
{
    struct Case {
        std::string name;
        std::vector<std::uint32_t> ids;
        std::optional<std::uint32_t> main;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"other then main", {7, 3}, 3, {"Display 1", "Main display (main)"}},
        {"main then other", {3, 7}, 3, {"Main display (main)", "Display 2"}},
        {"three, main in the middle", {1, 2, 5}, 2, {"Display 1", "Main display (main)", "Display 3"}},
        {"no main named", {1}, std::nullopt, {"Display 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareableContent content;
        for (std::uint32_t id : c.ids)
            content.displays.push_back(ContentDisplay{id, {double(id) * 100, 0, 1920, 1080}});
        content.main_display_id = c.main;
        const CaptureTargets targets = build_capture_targets(content, own_pid, std::nullopt);
        EXPECT_EQ(names_of_displays(targets), c.names);
        EXPECT_EQ(targets.displays.front().width, 1920);
    }
}

// Windows are ordered by application name, then by title. Names compare by character code, so
// "Zed" precedes "finder" because upper-case letters have lower codes.
TEST(CaptureTargets, ListsOtherAppsVisibleTitledWindowsInNameOrder)
{
    const ContentApplication safari = app(10, "com.apple.Safari", "Safari");
    const ContentApplication zed = app(11, "dev.zed.Zed", "Zed");
    const ContentApplication finder = app(12, "org.gnome.Nautilus", "finder");
    const ContentApplication ours = app(own_pid, "app.pellix.desktop", "Pellix");
    ShareableContent content;
    // Ids 5 to 9 each break one rule: our own pid, no title, an empty title, 79 wide, 59 high. Id
    // 10 sits exactly on the limit of 80 × 60 and stays, so both bounds are inclusive.
    content.windows = {
        window(1, "B", safari),
        window(2, "A", safari),
        window(3, "Notes", finder),
        window(4, "main.rs", zed),
        window(5, "Pellix", ours),
        window(6, std::nullopt, zed),
        window(7, "", zed),
        window(8, "narrow", zed, 79, 600),
        window(9, "low", zed, 800, 59),
        window(10, "smallest", zed, 80, 60),
        window(11, "AB", safari),
    };
    // These three have a title and a sufficient size, so each can be dropped only for the one
    // property changed here.
    ContentWindow hidden = window(12, "hidden", zed);
    hidden.on_screen = false;
    ContentWindow panel = window(13, "panel", zed);
    panel.layer = 25;
    ContentWindow orphan = window(14, "orphan", zed);
    orphan.owner.reset();
    content.windows.push_back(hidden);
    content.windows.push_back(panel);
    content.windows.push_back(orphan);

    const CaptureTargets targets = build_capture_targets(content, own_pid, std::nullopt);
    std::vector<std::uint32_t> ids;
    for (const auto& listed : targets.windows)
        ids.push_back(listed.id);
    // Safari A, AB, B; then Zed (upper case before "finder"); then finder.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 11, 1, 4, 10, 3}));
    EXPECT_EQ(targets.windows[0].app_name, "Safari");
    EXPECT_EQ(targets.windows[0].bundle_id, "com.apple.Safari");
    // Index 4 is id 10, the window at the size limit.
    EXPECT_EQ(targets.windows[4].width, 80);
}

TEST(CaptureTargets, ListsAudioAppsByRankThenNameOnce)
{
    ShareableContent content;
    // The own_pid entry carries another application's bundle id, so it must be the pid that keeps
    // it out. Pids 24 and 25 share both id and name, which makes them one entry.
    content.applications = {
        app(20, "org.example.beta", "beta"),
        app(21, "org.example.alpha", "Alpha"),
        app(22, "org.example.nowindow", "No Window"),
        app(23, "com.tinyspeck.slackmacgap", "Slack"),
        app(24, "us.zoom.xos", "zoom.us"),
        app(25, "us.zoom.xos", "zoom.us"),
        app(own_pid, "com.hnc.Discord", "Discord"),
        app(26, "org.mozilla.firefox", ""),
        app(27, "org.example.greek", "ΣΊΣΥΦΟΣ"),
        app(28, "org.example.greek2", "σίσυφος b"),
    };
    // Owning a window is what lets beta, Alpha and the two Greek names into the list. Slack and
    // Zoom get none here, so they can only come in through their rank.
    content.windows = {
        window(1, "doc", app(20, "org.example.beta", "beta")),
        window(2, "doc", app(21, "org.example.alpha", "Alpha")),
        window(3, "doc", app(27, "org.example.greek", "ΣΊΣΥΦΟΣ")),
        window(4, "doc", app(28, "org.example.greek2", "σίσυφος b")),
    };
    const CaptureTargets targets = build_capture_targets(content, own_pid, std::nullopt);
    std::vector<std::string> names;
    for (const auto& listed : targets.apps)
        names.push_back(listed.name);
    // Slack without a window comes first; an unranked app without a window is left out; the two Zoom
    // processes are one entry; our own and nameless apps are never listed; final sigma lower-cases
    // to "ς", which sorts before "σ" + " b".
    EXPECT_EQ(names, (std::vector<std::string>{"Slack", "zoom.us", "Alpha", "beta", "ΣΊΣΥΦΟΣ", "σίσυφος b"}));
    // The rank is asked for directly because the Firefox entry above has no name and never reaches
    // the list. The second id differs from Slack's in its capital C alone.
    EXPECT_EQ(audio_app_rank("org.mozilla.firefox"), 8);
    EXPECT_EQ(audio_app_rank("Com.tinyspeck.slackmacgap"), 9);
}

// The device lists are passed through unchanged when given. Without them both lists are empty, yet
// the display is still built, so a missing device list does not spoil the rest.
TEST(CaptureTargets, CamerasAndDevicesComeFromTheModuleOrAreEmpty)
{
    ShareableContent content;
    content.displays.push_back(ContentDisplay{1, {0, 0, 1280, 720}});
    const CaptureDevices devices{.cameras = {{"usb-1", "HD Camera"}}, .devices = {{"dev-1", "Phone"}}};
    const CaptureTargets listed = build_capture_targets(content, own_pid, devices);
    EXPECT_EQ(listed.cameras, devices.cameras);
    EXPECT_EQ(listed.devices, devices.devices);

    const CaptureTargets without = build_capture_targets(content, own_pid, std::nullopt);
    EXPECT_TRUE(without.cameras.empty());
    EXPECT_TRUE(without.devices.empty());
    EXPECT_EQ(without.displays.size(), 1u);
}

} // namespace
} // namespace pellix_capture::targets
