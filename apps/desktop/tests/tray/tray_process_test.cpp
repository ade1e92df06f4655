// The real executable's menu-bar item as a StatusNotifier host sees it on a private session bus:
// its id and title, the exported menu's rows with their enabled flags and shortcut, and clicks
// on its entries, quitting during a recording among them; and the fallback when the item's own
// icon does not decode.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/endpoint_client.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/shell_process.hpp"
#include "pellix_testing/status_notifier_watcher.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_testing::ExportedEntry;
using pellix_testing::PrivateDisplay;
using pellix_testing::RegisteredItem;
using pellix_testing::SessionBusWithWatcher;
using pellix_testing::ShellProcess;

struct Row {
    std::string label;
    bool enabled;
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << '"' << row.label << "\" " << (row.enabled ? "enabled" : "disabled");
}

// The menu once it has its ten rows: the host may ask before the first menu is exported.
std::vector<ExportedEntry> menu_of(const SessionBusWithWatcher& bus, const RegisteredItem& item)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        auto menu = bus.menu(item);
        if ((menu && menu->size() == 10) || std::chrono::steady_clock::now() > deadline) {
            EXPECT_TRUE(menu.has_value()) << menu.error();
            return menu.value_or(std::vector<ExportedEntry>{});
        }
        std::this_thread::sleep_for(100ms);
    }
}

std::int32_t id_of(const std::vector<ExportedEntry>& menu, std::string_view label)
{
    for (const auto& entry : menu) {
        if (entry.label == label)
            return entry.id;
    }
    ADD_FAILURE() << "no entry " << label;
    return -1;
}

struct Running {
    std::unique_ptr<SessionBusWithWatcher> bus;
    std::optional<PrivateDisplay> display;
    pellix_testing::ScratchFolder root;
    std::optional<ShellProcess> process;
    RegisteredItem item;
};

void start(Running& running, std::vector<std::pair<std::string, std::optional<std::string>>> environment = {},
    std::vector<std::string> arguments = {})
{
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", running.bus->address());
    auto process =
        ShellProcess::start(running.root.path(), {running.display->name(), environment, {}, std::move(arguments)});
    ASSERT_TRUE(process.has_value()) << process.error();
    running.process.emplace(std::move(*process));
    auto main = pellix_testing::wait_for_role(running.display->name(), "main", 40s);
    ASSERT_TRUE(main.has_value()) << main.error() << "\n" << running.process->standard_error();
    auto item = running.bus->wait_for_item(20s);
    ASSERT_TRUE(item.has_value()) << running.process->log();
    running.item = *item;
}

bool prepare(Running& running)
{
    auto bus = SessionBusWithWatcher::start();
    EXPECT_TRUE(bus.has_value()) << bus.error();
    auto display = PrivateDisplay::start();
    EXPECT_TRUE(display.has_value()) << display.error();
    if (!bus || !display)
        return false;
    running.bus = std::move(*bus);
    running.display.emplace(std::move(*display));
    return true;
}

TEST(TrayProcess, TheExportedMenuShowsTheIdleRowsAndItsEntriesAct)
{
    Running started;
    ASSERT_TRUE(prepare(started));
    Running* running = &started;
    start(*running);
    ASSERT_TRUE(running->process);
    const auto& bus = *running->bus;
    const std::string display = running->display->name();

    EXPECT_EQ(bus.item_text(running->item, "Id"), "pellix");
    EXPECT_EQ(bus.item_text(running->item, "Title"), "Pellix");
    EXPECT_EQ(bus.item_text(running->item, "XAyatanaLabel"), "") << "no title while idle";
    EXPECT_EQ(bus.item_text(running->item, "IconName"), "pellix-tray");

    const auto menu = menu_of(bus, running->item);
    std::vector<Row> rows;
    for (const auto& entry : menu)
        rows.push_back(entry.type == "separator" ? Row{"-", entry.enabled} : Row{entry.label, entry.enabled});
    const std::vector<Row> expected{{"Start Recording", true}, {"Pause", false}, {"-", true}, {"Open Pellix", true},
        {"Updates Unavailable in This Build", false}, {"-", true}, {"Send Feedback…", true},
        {"Request a Feature…", true}, {"-", true}, {"Quit Pellix", true}};
    EXPECT_EQ(rows, expected);
    ASSERT_EQ(menu.size(), 10u);
    EXPECT_EQ(menu[0].shortcut, (std::vector<std::string>{"Control", "Shift", "2"}));
    for (std::size_t index = 1; index < menu.size(); ++index)
        EXPECT_TRUE(menu[index].shortcut.empty()) << menu[index].label;

    // "Open Pellix" maps a hidden main window again. The window is looked up for every press: a
    // request sent to a window the shell has since replaced would never hide the one on screen.
    bool hidden = false;
    for (int press = 0; press < 10 && !hidden; ++press) {
        auto main = pellix_testing::wait_for_role(display, "main", 5s);
        ASSERT_TRUE(main.has_value()) << main.error();
        ASSERT_TRUE(pellix_testing::send_delete_window(display, main->id));
        hidden = pellix_testing::wait_for_no_viewable_role(display, "main", 3s).has_value();
    }
    ASSERT_TRUE(hidden) << running->process->log();
    const auto opened = bus.click(running->item, id_of(menu, "Open Pellix"));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(pellix_testing::wait_for_role(display, "main", 10s).has_value());

    // "Start Recording" is the shortcut's toggle: it opens the capture bar.
    const auto toggled = bus.click(running->item, id_of(menu, "Start Recording"));
    ASSERT_TRUE(toggled) << toggled.error();
    EXPECT_TRUE(pellix_testing::wait_for_role(display, "capture-bar", 10s).has_value()) << running->process->log();

    // The process may exit before its reply to this click leaves it, so the click's own answer can
    // be a lost connection; the exit is what shows the entry acted.
    const auto quit = bus.click(running->item, id_of(menu, "Quit Pellix"));
    EXPECT_EQ(running->process->wait_for_exit(20s), std::optional(0)) << (quit ? "" : quit.error());
}

TEST(TrayProcess, AnIconThatDoesNotDecodeIsReportedAndTheItemStillComes)
{
    Running started;
    ASSERT_TRUE(prepare(started));
    Running* running = &started;
    start(*running, {{"PELLIX_TEST_BROKEN_TRAY_ICON", "1"}});
    ASSERT_TRUE(running->process);
    EXPECT_TRUE(running->process->wait_for_log(
        "WARN pellix_desktop_lib::tray: tray template icon unreadable; using the app icon err=", 5s))
        << running->process->log();
    EXPECT_EQ(menu_of(*running->bus, running->item).size(), 10u);
    EXPECT_NE(running->bus->item_text(running->item, "IconName"), "pellix-tray");
    EXPECT_TRUE(running->process->running());
    EXPECT_EQ(running->process->terminate(), std::optional(0));
}

// The display the recorder knows for `display`'s one screen.
std::uint32_t first_display_id(const std::string& display)
{
    const pellix_testing::ScopedEnvironment on_display("DISPLAY", display);
    auto content = pellix_capture::targets::list_shareable_content(pellix_capture::targets::DesktopWindows::Exclude);
    if (!content || content->displays.empty()) {
        ADD_FAILURE() << "no display listed" << (content ? "" : ": " + content.error().display());
        return 0;
    }
    return content->displays.front().id;
}

// The menu as the host reads it now, once its first row is `first`: the menu is rebuilt with new
// ids when the recorder's state changes, so a click takes its id from a fresh read.
std::vector<ExportedEntry> menu_starting_with(
    const SessionBusWithWatcher& bus, const RegisteredItem& item, std::string_view first)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        auto menu = bus.menu(item);
        if (menu && menu->size() == 10 && menu->front().label == first)
            return *menu;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no menu starting with " << first << (menu ? "" : ": " + menu.error());
            return {};
        }
        std::this_thread::sleep_for(100ms);
    }
}

TEST(TrayProcess, QuittingDuringARecordingSavesItAndExitsWithZero)
{
    Running running;
    ASSERT_TRUE(prepare(running));
    const std::string display = running.display->name();
    pellix_core::domain::capture::RecordingRequest request;
    request.source = pellix_core::domain::recording::CaptureSource::Display{first_display_id(display)};
    request.title = "Quit while recording";
    const auto request_text = pellix_core::json::to_text(*request.to_value());
    ASSERT_TRUE(request_text.has_value());
    const std::filesystem::path info = running.root / "endpoint.json";
    start(running, {}, {"--test-endpoint=" + info.string()});
    ASSERT_TRUE(running.process);
    const auto& bus = *running.bus;

    // Started as the capture bar starts it, then the countdown's end, as its page confirms it,
    // begins the waiting request.
    auto endpoint = pellix_testing::EndpointClient::wait_for(info, 20s);
    ASSERT_TRUE(endpoint.has_value()) << endpoint.error();
    auto started = endpoint->invoke("start_recording", "{\"request\":" + *request_text + "}");
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->status, 200);
    EXPECT_EQ(started->body, "null");
    auto confirmed = endpoint->invoke("confirm_countdown", "{}");
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error();
    EXPECT_EQ(confirmed->status, 200);
    EXPECT_EQ(confirmed->body, "null");

    // Recording: the title ticks and the menu offers the stop.
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::string label;
    while (!label.starts_with("● ") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100ms);
        label = bus.item_text(running.item, "XAyatanaLabel").value_or("");
    }
    ASSERT_TRUE(label.starts_with("● ")) << "title " << label << "\n" << running.process->log();
    const auto recording_menu = menu_starting_with(bus, running.item, "Stop Recording");
    ASSERT_FALSE(recording_menu.empty());

    ASSERT_TRUE(bus.click(running.item, id_of(recording_menu, "Quit Pellix")));
    EXPECT_EQ(running.process->wait_for_exit(60s), std::optional(0)) << running.process->log();

    // Saved once: one row, one bundle, its movie written.
    auto library = pellix_storage::library::Library::open(running.root / "data" / "app.pellix.desktop");
    ASSERT_TRUE(library.has_value()) << library.error().display();
    const auto rows = library->list();
    ASSERT_TRUE(rows.has_value()) << rows.error().display();
    ASSERT_EQ(rows->size(), 1u) << running.process->log();
    EXPECT_EQ(rows->front().title, "Quit while recording");
    EXPECT_GT(rows->front().duration_ms, 0u);
    const std::filesystem::path bundle = rows->front().bundle_path.to_path();
    EXPECT_GT(std::filesystem::file_size(bundle / "recording.mov"), 0u);
    std::vector<std::filesystem::path> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path()))
        bundles.push_back(entry.path());
    EXPECT_EQ(bundles, std::vector<std::filesystem::path>{bundle});
}

} // namespace
