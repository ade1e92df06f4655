// The shell's windows in this process, on an X server of each test's own (GTK is initialised
// once per process, and CTest runs each test in a process of its own).

#include "windows/shell_windows.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "pellix_core/log/log.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/shell_process.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"
#include "pellix_core/json/parse.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/native_menu.hpp"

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
        return pellix_testing::pump_gtk_until(done, bound, 5ms);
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

// Either way main is on screen after: a failed monitor query hides it and shows it again, so the
// user is never left without a window.
TEST_F(ShellWindowsTest, ACaptureBarThatCannotOpenLeavesNoBarAndMainShown)
{
    start_gtk(PrivateDisplay::start());
    struct Case {
        const char* name;
        std::optional<std::string> source;
        std::string error; // display text
    };
    const Case cases[] = {
        {"the monitor query fails", "display", "platform error: no screen"},
        {"an unknown source changes nothing", "screen&x=1", "invalid input: unknown capture source screen&x=1"},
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
        // Long enough for a hide to be seen, had main stayed hidden.
        pump_until([] { return false; }, 300ms);
        EXPECT_TRUE(pump_until([&] { return viewable("main").has_value(); }, 5s));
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

// Focus moved between two windows by another program, as xdotool does it: each change reaches
// the listener once, with the window's label.
TEST_F(ShellWindowsTest, FocusChangesAreToldWithTheWindowsLabel)
{
    start_gtk(PrivateDisplay::start_with_window_manager({"-screen", "0", "1920x1080x24"}));
    ShellWindows windows(GdkPrimaryMonitor::create());
    std::vector<std::pair<std::string, bool>> told;
    windows.follow_focus([&](const std::string& label, bool focused) { told.emplace_back(label, focused); });
    windows.create_main_window();
    windows.create_window("notes", "index.html#/notes", WindowAttributes{});
    ASSERT_TRUE(pump_until([&] { return viewable("main") && viewable("notes"); }));
    const auto focus = [&](std::string_view role) {
        return pellix_testing::run_display_tool({"xdotool", "windowfocus", "--sync", std::to_string(viewable(role)->id)}, display());
    };
    ASSERT_TRUE(focus("main"));
    ASSERT_TRUE(pump_until([&] { return !told.empty() && told.back() == std::pair<std::string, bool>("main", true); }))
        << told.size() << " changes told";
    told.clear();
    ASSERT_TRUE(focus("notes"));
    const std::vector<std::pair<std::string, bool>> moved{{"main", false}, {"notes", true}};
    EXPECT_TRUE(pump_until([&] { return told == moved; }, 10s)) << told.size() << " changes told";
    told.clear();
    ASSERT_TRUE(focus("notes"));
    (void)pump_until([] { return false; }, 300ms);
    EXPECT_TRUE(told.empty()) << "focusing the focused window again changes nothing";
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

std::vector<MenuEntry> entries_of(std::string_view json)
{
    auto node = pellix_core::json::parse(json);
    EXPECT_TRUE(node.has_value());
    auto entries = read_menu_entries(node ? &*node : nullptr);
    EXPECT_TRUE(entries.has_value()) << entries.error().display();
    return entries ? std::move(*entries) : std::vector<MenuEntry>();
}

// A pop-up menu over a shown window: its entries as its labels show them (another program's
// title stays as typed), what cannot be chosen refused, and the answer given once, after the
// menu closed, for a choice, a cancel, a newer menu and the window closing under it.
TEST_F(ShellWindowsTest, APopUpMenuShowsItsEntriesAsTextAndAnswersOnceItHasClosed)
{
    start_gtk(PrivateDisplay::start());
    ShellWindows windows(GdkPrimaryMonitor::create());
    windows.create_window("capture-bar", "index.html#/capture", capture_bar_attributes(), Position{100, 100});
    ASSERT_TRUE(pump_until([&] { return viewable("capture-bar").has_value() && windows.window_of("capture-bar") != nullptr; }));
    std::vector<std::optional<std::size_t>> answers;
    const auto popup = [&](std::string_view json) {
        auto shown = popup_menu(windows.window_of("capture-bar"), "capture-bar", entries_of(json),
            [&answers](std::optional<std::size_t> chosen) { answers.push_back(chosen); });
        EXPECT_TRUE(shown.has_value()) << shown.error().display();
    };
    const auto closed = [&] { return pump_until([&] { return open_menu_json() == "null"; }, 5s); };

    popup(R"([{"text":"<b>_Zeta</b>","checked":true},"separator",{"text":"Off","enabled":false},{"text":"Plain","checked":null}])");
    EXPECT_EQ(open_menu_json(), R"({"label":"capture-bar","items":[{"text":"<b>_Zeta</b>","enabled":true,"checked":true},)"
                                R"("separator",{"text":"Off","enabled":false},{"text":"Plain","enabled":true}]})");
    for (std::size_t refused : {1u, 2u, 9u})
        EXPECT_EQ(choose_in_open_menu(refused).error().kind(), pellix_core::ErrorKind::InvalidInput) << refused;
    (void)pump_until([] { return false; }, 200ms);
    EXPECT_TRUE(answers.empty()) << "answered while open";
    ASSERT_TRUE(choose_in_open_menu(3).has_value());
    ASSERT_TRUE(closed());
    ASSERT_TRUE(pump_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, (std::vector<std::optional<std::size_t>>{3}));

    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"closed without a choice", [] { ASSERT_TRUE(choose_in_open_menu(std::nullopt).has_value()); }},
        {"a newer menu", [&] { popup(R"(["separator",{"text":"newer"}])"); }},
        {"its window closed", [&] { windows.close_window("capture-bar"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.clear();
        if (open_menu_json() == "null")
            popup(R"([{"text":"A"}])");
        c.close();
        ASSERT_TRUE(pump_until([&] { return !answers.empty(); }));
        (void)pump_until([] { return false; }, 100ms);
        EXPECT_EQ(answers, (std::vector<std::optional<std::size_t>>{std::nullopt}));
    }
    EXPECT_TRUE(closed());
    EXPECT_EQ(choose_in_open_menu(0).error().display(), "invalid input: no menu is open");
}

TEST(NativeMenuEntries, ShapesOtherThanTheEntriesAreRefused)
{
    for (const char* json : {R"({"text":"a"})", "[3]", R"(["line"])", R"([{"text":1}])", R"([{"text":"a","enabled":"yes"}])",
             R"([{"text":"a","checked":0}])"}) {
        SCOPED_TRACE(json);
        auto node = pellix_core::json::parse(json);
        ASSERT_TRUE(node.has_value());
        auto entries = read_menu_entries(&*node);
        ASSERT_FALSE(entries.has_value());
        EXPECT_EQ(entries.error().kind(), pellix_core::ErrorKind::InvalidInput);
    }
    EXPECT_FALSE(read_menu_entries(nullptr).has_value());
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

// The real executable opens the media module after its start: one that cannot be opened (a file
// of that name first on the library path) still ends the start, with the loader's reason.
TEST(ShellProcessWindows, AMediaModuleThatCannotBeOpenedEndsTheStart)
{
    auto display = PrivateDisplay::start();
    ASSERT_TRUE(display.has_value()) << display.error();
    pellix_testing::ScratchFolder root;
    const auto libraries = root / "libraries";
    std::filesystem::create_directories(libraries);
    std::ofstream(libraries / "libPellixBridge.so.0") << "not a module";
    auto process = pellix_testing::ShellProcess::start(
        root.path(), {display->name(), {{"LD_LIBRARY_PATH", libraries.string()}}, {}});
    ASSERT_TRUE(process.has_value()) << process.error();
    EXPECT_EQ(process->wait_for_exit(60s), std::optional(101)) << process->standard_error();
    const std::string expected = "error while running Pellix: Platform(\"the media module could not be loaded: "
        + (libraries / "libPellixBridge.so.0").string() + ": ";
    EXPECT_NE(process->log().find(expected), std::string::npos) << process->log();
    EXPECT_NE(process->standard_error().find("error while running Pellix"), std::string::npos);
}

// Files dragged from another window with the real pointer (xdotool on the test's server): the
// shell hears the drag come, go and drop with the local files it named; a drag of plain text is
// left to the view.
TEST_F(ShellWindowsTest, FilesDraggedOntoAViewAreTheShellsAndOtherDragsAreNot)
{
    start_gtk(PrivateDisplay::start({"-screen", "0", "1280x720x24"}));
    const pellix_testing::ScratchFolder scratch;
    const std::string pdf = (scratch / "notes 1.pdf").string();
    std::ofstream(pdf) << "%PDF-1.4\n";
    const std::string uris = "file://" + (scratch.path() / "notes%201.pdf").string() + "\r\nhttps://example.org/x.mov\r\n";

    ShellWindows windows(GdkPrimaryMonitor::create());
    std::vector<std::pair<std::string, std::vector<std::string>>> heard;
    windows.follow_drops([&](const std::string& label, std::string_view kind, const std::vector<std::string>& paths) {
        EXPECT_EQ(label, "target");
        if (heard.empty() || heard.back().first != kind || kind != "over")
            heard.emplace_back(std::string(kind), paths);
    });
    WindowAttributes attributes;
    attributes.width = 400;
    attributes.height = 300;
    attributes.decorated = false;
    windows.create_window("target", "index.html", attributes, Position{0, 0});
    ASSERT_TRUE(pump_until([&] { return viewable("target").has_value(); }));

    // The source: a box at (600, 0) offering a uri-list, or plain text.
    struct Offer {
        std::string uris;
        bool files;
    };
    Offer offer{uris, true};
    GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_role(GTK_WINDOW(source), "source");
    gtk_window_set_decorated(GTK_WINDOW(source), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(source), 200, 200);
    gtk_window_move(GTK_WINDOW(source), 600, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(source), box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer user) {
        const auto* offered = static_cast<const Offer*>(user);
        if (offered->files) {
            gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                reinterpret_cast<const guchar*>(offered->uris.data()), static_cast<gint>(offered->uris.size()));
        } else {
            gtk_selection_data_set_text(data, "just words", -1);
        }
    }), &offer);
    gtk_widget_show_all(source);
    ASSERT_TRUE(pump_until([&] { return viewable("source").has_value(); }));

    const auto drag = [&](const char* target) {
        GtkTargetEntry entry{const_cast<gchar*>(target), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
        bool done = false;
        std::string failed;
        std::thread user([&] {
            const std::vector<std::vector<std::string>> steps = {{"xdotool", "mousemove", "700", "100"}, {"sleep", "0.3"},
                {"xdotool", "mousedown", "1"}, {"sleep", "0.2"}, {"xdotool", "mousemove", "690", "110"}, {"sleep", "0.2"},
                {"xdotool", "mousemove", "650", "130"}, {"sleep", "0.3"}, {"xdotool", "mousemove", "300", "150"}, {"sleep", "0.3"},
                {"xdotool", "mousemove", "200", "160"}, {"sleep", "0.5"}, {"xdotool", "mouseup", "1"}, {"sleep", "1"}};
            for (const auto& step : steps) {
                if (const auto ran = pellix_testing::run_program(step); ran.exit_code != 0 && failed.empty())
                    failed = step[0] + ": " + ran.errors;
            }
            done = true;
        });
        pump_until([&] { return done; }, 30s);
        user.join();
        pump_until([] { return false; }, 500ms);
        EXPECT_EQ(failed, "");
    };

    drag("text/uri-list");
    using Heard = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(heard, (Heard{{"enter", {}}, {"over", {}}, {"leave", {}}, {"drop", {pdf}}}));

    heard.clear();
    offer.files = false;
    drag("text/plain");
    EXPECT_EQ(heard, Heard{});
    gtk_widget_destroy(source);
}

} // namespace
} // namespace pellix_desktop_lib::windows
