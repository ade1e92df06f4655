// The shell's windows in this process, on an X server of each test's own (GTK is initialised
// once per process, and CTest runs each test in a process of its own).

#include "windows/shell_windows.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "pellix_core/log/log.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"

namespace pellix_desktop_lib::windows {
namespace {

using namespace std::chrono_literals;
using pellix_core::log::CaptureSink;
using pellix_testing::PrivateDisplay;
using pellix_testing::windows_with_role;

class StatedMonitor final : public PrimaryMonitor {
public:
    explicit StatedMonitor(pellix_core::Result<std::optional<MonitorGeometry>> answer) : m_answer(std::move(answer)) {}
    pellix_core::Result<std::optional<MonitorGeometry>> query() const override { return m_answer; }

private:
    pellix_core::Result<std::optional<MonitorGeometry>> m_answer;
};

class ShellWindowsTest : public testing::Test {
protected:
    // The display stays up for the whole test; GTK's connection to it ends with the process.
    void start_gtk(std::expected<PrivateDisplay, std::string> display, const char* scale = "1")
    {
        ASSERT_TRUE(display.has_value()) << display.error();
        m_display.emplace(std::move(*display));
        ::setenv("DISPLAY", m_display->name().c_str(), 1);
        ::setenv("GDK_SCALE", scale, 1);
        // No accessibility bus on the test's server: the bridge would only wait for it, and its
        // libdbus connection is never freed.
        ::setenv("NO_AT_BRIDGE", "1", 1);
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        shell::register_page_scheme();
    }

    const std::string& display() const { return m_display->name(); }

    // Runs the main loop until `done` holds or `bound` passes.
    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds bound = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::optional<pellix_testing::RoleWindow> viewable(std::string_view role)
    {
        auto found = windows_with_role(display(), role);
        if (found.size() != 1 || !found[0].viewable)
            return std::nullopt;
        return found[0];
    }

    bool none_of(std::string_view role) { return windows_with_role(display(), role).empty(); }

    bool loaded(const CaptureSink& capture, std::string_view label, std::string_view uri)
    {
        for (const auto& record : capture.records()) {
            if (record.message == "page loaded" && record.field("label") == label && record.field("uri") == uri)
                return true;
        }
        return false;
    }

    std::shared_ptr<CaptureSink> m_capture = std::make_shared<CaptureSink>();
    pellix_core::log::ScopedSink m_installed{m_capture};
    std::optional<PrivateDisplay> m_display;
};

// A 2560 × 1600 screen at GDK_SCALE=2 is 1280 × 800 points: the bar's 1000 × 76 points are
// 2000 × 152 pixels, centred at x 140 and 96 points above the bottom at y 628 (pixels 280, 1256).
// Without a monitor it goes to (200, 600) points.
TEST_F(ShellWindowsTest, TheCaptureBarIsPlacedOnThePrimaryMonitorAndShowsItsSource)
{
    start_gtk(PrivateDisplay::start({"-screen", "0", "2560x1600x24"}), "2");
    struct Case {
        const char* name;
        bool monitor_reported;
        std::optional<std::string> source;
        int x, y;
        const char* uri;
    };
    const Case cases[] = {
        {"the screen's monitor, area", true, "area", 280, 1256, "pellix://localhost/index.html#/capture?source=area"},
        {"no monitor, no source", false, std::nullopt, 400, 1200, "pellix://localhost/index.html#/capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<const PrimaryMonitor> monitor = GdkPrimaryMonitor::create();
        if (!c.monitor_reported)
            monitor = std::make_shared<StatedMonitor>(std::optional<MonitorGeometry>());
        ShellWindows windows(monitor);
        ASSERT_TRUE(windows.show_capture_bar(c.source).has_value());
        // A second open replaces the first.
        ASSERT_TRUE(windows.show_capture_bar(c.source).has_value());
        ASSERT_TRUE(pump_until([&] { return viewable("capture-bar") && loaded(*m_capture, "capture-bar", c.uri); }))
            << windows_with_role(display(), "capture-bar").size() << " capture bars";
        pump_until([&] { return windows_with_role(display(), "capture-bar").size() == 1; }, 2s);
        ASSERT_EQ(windows_with_role(display(), "capture-bar").size(), 1u);
        const auto bar = *viewable("capture-bar");
        EXPECT_EQ(bar.x, c.x);
        EXPECT_EQ(bar.y, c.y);
        EXPECT_EQ(bar.width, 2000);
        EXPECT_EQ(bar.height, 152);
        windows.close_window("capture-bar");
        ASSERT_TRUE(pump_until([&] { return none_of("capture-bar"); }));
    }
}

TEST_F(ShellWindowsTest, ACaptureBarThatCannotOpenLeavesNoBarAndMainAsTheRuleSays)
{
    start_gtk(PrivateDisplay::start());
    struct Case {
        const char* name;
        std::optional<std::string> source;
        std::string error; // display text
        bool main_hidden;
    };
    const Case cases[] = {
        {"the monitor query fails: main stays hidden", "display", "platform error: no screen", true},
        {"an unknown source changes nothing", "screen&x=1", "invalid input: unknown capture source screen&x=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellWindows windows(std::make_shared<StatedMonitor>(std::unexpected(pellix_core::CoreError::platform("no screen"))));
        windows.create_main_window();
        ASSERT_TRUE(pump_until([&] { return viewable("main").has_value(); }));
        auto shown = windows.show_capture_bar(c.source);
        ASSERT_FALSE(shown.has_value());
        EXPECT_EQ(shown.error().display(), c.error);
        // Whatever was posted has run once a later post has.
        bool drained = false;
        shell::post_to_main([&] { drained = true; });
        ASSERT_TRUE(pump_until([&] { return drained; }));
        pump_until([&] { return !viewable("main"); }, 300ms);
        EXPECT_EQ(!viewable("main").has_value(), c.main_hidden);
        EXPECT_TRUE(none_of("capture-bar"));
        windows.close_window("main");
        ASSERT_TRUE(pump_until([&] { return none_of("main"); }));
    }
}

TEST_F(ShellWindowsTest, ShowMainWindowRestoresAnIconifiedMain)
{
    // Large enough for main's 1120 × 740 with openbox's frame.
    start_gtk(PrivateDisplay::start_with_window_manager({"-screen", "0", "1920x1080x24"}));
    ShellWindows windows(GdkPrimaryMonitor::create());
    windows.create_main_window();
    ASSERT_TRUE(pump_until([&] { return viewable("main").has_value(); }));
    const auto main = *viewable("main");
    EXPECT_GE(main.width, 1120);
    EXPECT_GE(main.height, 740);
    ASSERT_TRUE(pellix_testing::run_display_tool({"xdotool", "windowminimize", std::to_string(main.id)}, display()));
    ASSERT_TRUE(pump_until([&] { return !viewable("main"); })) << "openbox iconifies it";
    windows.show_main_window();
    EXPECT_TRUE(pump_until([&] { return viewable("main").has_value(); }));
}

// Pages may not leave our origin nor open windows; the page's script tries both at once.
TEST_F(ShellWindowsTest, APageCannotNavigateAwayNorOpenWindows)
{
    pellix_testing::ScratchFolder pages;
    pellix_testing::write_content(pages / "index.html",
        "<!doctype html><html><head><script src=\"leave.js\"></script></head><body>page</body></html>");
    pellix_testing::write_content(pages / "leave.js",
        "window.addEventListener('load', () => { window.open('https://example.invalid/popup');"
        " location = 'https://example.invalid/away'; });");
    ::setenv("PELLIX_TEST_PAGES", pages.path().c_str(), 1);
    start_gtk(PrivateDisplay::start());
    ShellWindows windows(GdkPrimaryMonitor::create());
    windows.create_main_window();
    auto refused = [&](std::string_view message, std::string_view uri) {
        for (const auto& record : m_capture->records()) {
            if (record.message == message && record.field("uri") == uri)
                return true;
        }
        return false;
    };
    // window.open runs first: by the time the navigation is refused it has had its chance.
    EXPECT_TRUE(pump_until([&] { return refused("navigation refused", "https://example.invalid/away"); }));
    // GTK keeps hidden helper windows of its own; only shown toplevels count.
    GList* toplevels = gtk_window_list_toplevels();
    int shown = 0;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        shown += gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL;
    }
    g_list_free(toplevels);
    EXPECT_EQ(shown, 1) << "no window besides main";
    EXPECT_TRUE(loaded(*m_capture, "main", "pellix://localhost/index.html"));
    for (const auto& record : m_capture->records())
        EXPECT_FALSE(record.message == "page loaded" && record.field("uri").starts_with("https:")) << record.field("uri");
    EXPECT_TRUE(viewable("main").has_value());
}

// The real executable: the close button hides main and the process lives on until told to end.
TEST(ShellProcessWindows, ClosingMainHidesItAndTheProcessLivesOn)
{
    auto display = PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    pellix_testing::ScratchFolder root;
    auto process = pellix_testing::ShellProcess::start(root.path(), {display->name(), {}, {}});
    ASSERT_TRUE(process.has_value()) << process.error();
    auto main = pellix_testing::wait_for_role(display->name(), "main", 40s);
    ASSERT_TRUE(main.has_value()) << main.error() << "\n" << process->standard_error();
    EXPECT_TRUE(process->wait_for_log("page loaded label=main uri=pellix://localhost/index.html", 20s)) << process->log();
    // Pressed again while it stays up, as a user would on a machine too busy to answer at once.
    bool hidden = false;
    for (int press = 0; press < 10 && !hidden; ++press) {
        ASSERT_TRUE(pellix_testing::send_delete_window(display->name(), main->id));
        hidden = pellix_testing::wait_for_no_viewable_role(display->name(), "main", 3s).has_value();
    }
    ASSERT_TRUE(hidden);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(process->running());
    EXPECT_EQ(windows_with_role(display->name(), "main").size(), 1u) << "hidden, not destroyed";
    EXPECT_EQ(process->terminate(), std::optional(0));
}

} // namespace
} // namespace pellix_desktop_lib::windows
