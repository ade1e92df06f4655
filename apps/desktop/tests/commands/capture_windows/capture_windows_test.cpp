// The capture windows through the router of the set-up application, on an X server of each
// test's own: the capture bar's route, the area picker over one of two monitors and the area it
// hands back, and the speaker notes under a window manager.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/command_app.hpp"
#include "commands/recording/recording_steps.hpp"
#include "commands/window_properties.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

using pellix_core::domain::capture::DisplayInfo;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;

// Openbox says so with the desktop "all" rather than the sticky state.
bool on_every_desktop(const WindowProperties& properties)
{
    return properties.has_state("_NET_WM_STATE_STICKY") || properties.desktop == 0xFFFFFFFFu;
}

class CaptureWindows : public testing::Test {
protected:
    void start(std::expected<PrivateDisplay, std::string> display)
    {
        ASSERT_TRUE(display) << display.error();
        m_display.emplace(std::move(*display));
        m_variable.emplace("DISPLAY", m_display->name());
    }

    void start_app()
    {
        m_app = CommandApp::start();
        ASSERT_TRUE(m_app);
    }

    CommandApp& app() { return *m_app; }
    const std::string& display() const { return m_display->name(); }
    std::size_t viewable(std::string_view role, std::size_t expected)
    {
        return viewable_windows(*m_app, display(), role, expected).size();
    }

    std::shared_ptr<pellix_core::log::CaptureSink> m_log = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink m_installed{m_log};
    std::optional<PrivateDisplay> m_display;
    std::optional<ScopedEnvironment> m_variable;
    std::unique_ptr<CommandApp> m_app;
};

// Whichever way the page says "no source", the bar opens at "capture"; a source rides along.
TEST_F(CaptureWindows, TheCaptureBarOpensAtTheRouteOfItsSource)
{
    ASSERT_NO_FATAL_FAILURE(start(PrivateDisplay::start()));
    ASSERT_NO_FATAL_FAILURE(start_app());
    struct Case {
        const char* args;
        const char* uri;
    };
    const Case cases[] = {
        {"{}", "pellix://localhost/index.html#/capture"},
        {R"({"source":null})", "pellix://localhost/index.html#/capture"},
        {R"({"source":"area"})", "pellix://localhost/index.html#/capture?source=area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::size_t from = m_log->records().size();
        ASSERT_EQ(app().call("open_capture_bar", c.args), "null");
        EXPECT_TRUE(pellix_testing::pump_gtk_until(
            [&] {
                const auto records = m_log->records();
                for (std::size_t index = from; index < records.size(); ++index) {
                    if (records[index].message == "page loaded" && records[index].field("label") == "capture-bar")
                        return records[index].field("uri") == c.uri;
                }
                return false;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(10)));
        EXPECT_EQ(viewable("capture-bar", 1), 1u);
        EXPECT_EQ(viewable("main", 0), 0u);
    }
    ASSERT_EQ(app().call("close_capture_bar"), "null");
    EXPECT_EQ(viewable("capture-bar", 0), 0u);
    EXPECT_EQ(viewable("main", 1), 1u);
}

// Two monitors side by side on a 3360 × 1080 screen without a window manager: 1440 × 900 at the
// left, 1920 × 1080 at 1440, 0. The picker covers the right one exactly, once.
TEST_F(CaptureWindows, TheAreaPickerCoversItsDisplayAndHandsTheAreaBack)
{
    ASSERT_NO_FATAL_FAILURE(start(PrivateDisplay::start({"-screen", "0", "3360x1080x24"})));
    for (const auto& [name, geometry] : {std::pair{"left", "1440/381x900/238+0+0"}, {"right", "1920/508x1080/286+1440+0"}}) {
        const auto added = pellix_testing::run_program({"xrandr", "--setmonitor", name, geometry, "none"});
        ASSERT_EQ(added.exit_code, 0) << added.errors;
    }
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    ASSERT_TRUE(content) << content.error().display();
    std::optional<DisplayInfo> right;
    for (const auto& listed : content->displays) {
        if (listed.frame.x == 1440)
            right = DisplayInfo{listed.id, "Display 2", listed.frame.x, listed.frame.y, listed.frame.width,
                listed.frame.height, false};
    }
    ASSERT_TRUE(right);
    const std::string args = "{\"display\":" + pellix_core::json::to_text(*right).value() + "}";

    std::mutex lock;
    std::vector<std::string> selected; // guarded by lock
    const auto listening = app().emitter().listen("area-selected", [&](const std::string& payload) {
        std::lock_guard held(lock);
        selected.push_back(payload);
    });

    ASSERT_EQ(app().call("open_capture_bar"), "null");
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        ASSERT_EQ(app().call("open_area_picker", args), "null");
        auto picker = viewable_windows(app(), display(), "area-picker", 1);
        ASSERT_EQ(picker.size(), 1u);
        EXPECT_EQ(pellix_testing::windows_with_role(display(), "area-picker").size(), 1u);
        EXPECT_EQ(picker[0].x, 1440);
        EXPECT_EQ(picker[0].y, 0);
        EXPECT_EQ(picker[0].width, 1920);
        EXPECT_EQ(picker[0].height, 1080);
        EXPECT_EQ(viewable("main", 0), 0u);
    }

    const std::string too_narrow = fmt::format(
        R"({{"selection":{{"displayId":{},"x":0,"y":0,"width":15.9,"height":500}}}})", right->id);
    EXPECT_EQ(app().call("submit_area_selection", too_narrow), R"({"message":"invalid input: area is too small"})");
    EXPECT_EQ(viewable("area-picker", 1), 1u);
    const std::string smallest =
        fmt::format(R"({{"selection":{{"displayId":{},"x":16,"y":8.5,"width":16,"height":16}}}})", right->id);
    EXPECT_EQ(app().call("submit_area_selection", smallest), "null");
    EXPECT_EQ(viewable("area-picker", 0), 0u);
    // The capture bar is still open behind the picker, so main stays hidden.
    EXPECT_EQ(viewable("capture-bar", 1), 1u);
    EXPECT_EQ(viewable("main", 0), 0u);
    {
        std::lock_guard held(lock);
        EXPECT_EQ(selected, std::vector<std::string>{fmt::format(
                                R"({{"displayId":{},"x":16.0,"y":8.5,"width":16.0,"height":16.0}})", right->id)});
    }
    app().emitter().unlisten(listening);

    // Without a picker: main stays hidden behind the bar, and comes back once there is none.
    ASSERT_EQ(app().call("cancel_area_selection"), "null");
    EXPECT_EQ(viewable("main", 0), 0u);
    ASSERT_EQ(app().call("close_capture_bar"), "null");
    app().state().flow.windows->hide_main_window();
    ASSERT_EQ(viewable("main", 0), 0u);
    ASSERT_EQ(app().call("cancel_area_selection"), "null");
    EXPECT_EQ(viewable("main", 1), 1u);
}

// Under openbox, which keeps the state other programs read: titled, at least 240 × 160, above
// other windows on every workspace; the second toggle leaves no notes window at all.
TEST_F(CaptureWindows, SpeakerNotesToggleOpenThenClosed)
{
    ASSERT_NO_FATAL_FAILURE(start(PrivateDisplay::start_with_window_manager()));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_EQ(app().call("toggle_speaker_notes"), "true");
    auto notes = viewable_windows(app(), display(), "notes", 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].width, 360);
    EXPECT_EQ(notes[0].height, 420);
    std::optional<WindowProperties> properties;
    // The window manager sets its state once it manages the window.
    pellix_testing::pump_gtk_until(
        [&] {
            properties = window_properties(display(), notes[0].id);
            return properties && properties->has_state("_NET_WM_STATE_ABOVE") && on_every_desktop(*properties);
        },
        std::chrono::seconds(5), std::chrono::milliseconds(20));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->title, "Speaker notes");
    EXPECT_EQ(properties->minimum_size, (std::pair<int, int>(240, 160)));
    EXPECT_TRUE(properties->has_state("_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(on_every_desktop(*properties));
    EXPECT_FALSE(properties->undecorated);

    ASSERT_EQ(app().call("toggle_speaker_notes"), "false");
    app().settle_windows();
    EXPECT_TRUE(pellix_testing::pump_gtk_until(
        [&] { return pellix_testing::windows_with_role(display(), "notes").empty(); }, std::chrono::seconds(5)));
}

} // namespace
} // namespace pellix_desktop_lib::command_testing
