#pragma once

// The application as the command tests meet it: set up in this process by the real setup over
// fresh folders (a scratch folder as HOME, with its own XDG data, config and state folders), the
// real router with the shell's task runtime and blocking pool, real windows on the test X server,
// and a test xdg-open first on PATH that records what it is started with.
//
//   auto app = CommandApp::start();
//   ASSERT_TRUE(app);
//   const auto before = app->snapshot();
//   EXPECT_EQ(app->call("update_settings", R"({"settings":{"capture":{"fps":14}}})"), …);
//   EXPECT_EQ(app->snapshot(), before);
//
// Threads: everything on the test's thread, which is GTK's main thread; a call waits for its
// reply with the main loop turning, so replies from the runtime's threads and window operations
// posted meanwhile all get through.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/event_emitter.hpp"
#include "bridge/event_registry.hpp"
#include "bridge/invocation.hpp"
#include "commands/dialogs/file_dialog.hpp"
#include "pellix_core/events/event_bus.hpp"
#include "pellix_macos_bridge/ffi.hpp"
#include "pellix_testing/recording_opener.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "router/command_table.hpp"
#include "state/managed_state.hpp"

namespace pellix_desktop_lib::router {
class CommandRouter;
class ShellWindowControl;
}
namespace pellix_desktop_lib::shell {
class TaskRuntime;
}
namespace pellix_desktop_lib::windows {
class ShellWindows;
}

namespace pellix_desktop_lib::command_testing {

struct CommandAppOptions {
    // Files put in the data folder before the setup reads it, by name ("settings.json").
    std::vector<std::pair<std::string, std::string>> data_files;
    // The media module the services and the permission backend call.
    pellix_macos_bridge::ffi::BridgeApi bridge = pellix_macos_bridge::ffi::BridgeApi::linked();
    // The commands the router knows, with their handlers; the application's own when empty.
    // Tests declaring commands of their own list them beside the application's.
    std::function<router::CommandTable()> table;
    // "main" at a blank page, as the application opens it at start.
    bool main_window = true;
    // What the commands ask the user for a file with; the shell's own GTK dialog when null.
    std::shared_ptr<commands::dialogs::FileDialog> file_dialog;
};

struct Answer {
    bridge::ReplyOutcome outcome = bridge::ReplyOutcome::Reject;
    // The reply's JSON text: the result, {"message": …}, or the shell's plain string.
    std::string json;
    // How many events had been published on the bus, since the start, when the reply came.
    std::size_t events_before = 0;
};

// One file or folder as a refused call must leave it.
struct FileFacts {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0;

    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

struct WindowFacts {
    std::string role;
    bool visible = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowFacts&, const WindowFacts&) = default;
};

struct Snapshot {
    // Every entry below the data folder, the default recordings folder, the recordings folder in
    // use and the log folder (and whether the log folder is there), by the folder's name and the
    // path below it. SQLite's "-shm" index is listed without size and time: readers write to it.
    std::map<std::string, FileFacts> files;
    // The library's records in list order, as JSON.
    std::vector<std::string> library;
    // The GTK windows of the process, by role.
    std::vector<WindowFacts> windows;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

void PrintTo(const Snapshot& snapshot, std::ostream* out);

// A call sent and not yet waited for.
class PendingCall {
public:
    bool answered() const;

private:
    friend class CommandApp;
    struct Settled;
    std::string m_name;
    std::shared_ptr<Settled> m_settled;
};

class CommandApp {
public:
    // The application set up, or null after a test failure saying why.
    static std::unique_ptr<CommandApp> start(CommandAppOptions options = {});
    // Ends the runtime (waiting for its tasks), then the router, the application and the windows.
    ~CommandApp();
    CommandApp(const CommandApp&) = delete;
    CommandApp& operator=(const CommandApp&) = delete;

    // The reply's text, waiting up to a minute for it; `args` is the JSON object of arguments.
    std::string call(std::string_view name, std::string_view args = "{}");
    Answer invoke(std::string_view name, std::string_view args = "{}");
    // Sends the call as a page would, without waiting for its reply.
    PendingCall send(std::string_view name, std::string_view args = "{}");
    // Waits up to a minute, the main loop turning, for the reply.
    Answer wait(const PendingCall& call);

    // Every event published on the bus since the start, oldest first, as JSON.
    std::vector<std::string> events();
    Snapshot snapshot();
    // Runs every window operation posted so far.
    void settle_windows();

    state::AppState& state() { return *m_app; }
    // The shell's windows, to open one as the shell would (the call prompt).
    windows::ShellWindows& windows() { return *m_windows; }
    // Where the commands send the shell's plain events; tests listen to it.
    bridge::EventEmitter& emitter() { return *m_emitter; }
    const pellix_testing::RecordingOpener& opener() const { return m_opener; }
    const std::filesystem::path& root() const { return m_root.path(); }
    std::filesystem::path home() const { return m_root / "home"; }
    std::filesystem::path data_dir() const { return m_app->data_dir; }
    std::filesystem::path log_dir() const { return m_root / "state" / "Pellix"; }

private:
    CommandApp();
    bool set_up(CommandAppOptions options);
    // Moves what the bus holds into m_events; the count afterwards.
    std::size_t drain_events();
    bool pump_until(const std::function<bool()>& done);
    // Pumps the main loop until `call` is answered; a test failure when it is not within the bound.
    bool answered_in_time(const PendingCall& call);

    pellix_testing::ScratchFolder m_root;
    pellix_testing::ScratchFolder m_pages;
    pellix_testing::ScopedEnvironment m_home;
    pellix_testing::ScopedEnvironment m_data;
    pellix_testing::ScopedEnvironment m_config;
    pellix_testing::ScopedEnvironment m_state_home;
    pellix_testing::ScopedEnvironment m_page_folder;
    pellix_testing::ScopedEnvironment m_no_accessibility;
    pellix_testing::RecordingOpener m_opener;

    bridge::EventRegistry m_registry;
    std::unique_ptr<bridge::EventEmitter> m_emitter;
    std::unique_ptr<windows::ShellWindows> m_windows;
    std::unique_ptr<router::ShellWindowControl> m_control;
    std::unique_ptr<state::ManagedState> m_managed;
    std::shared_ptr<state::AppState> m_app;
    std::unique_ptr<shell::TaskRuntime> m_runtime;
    std::shared_ptr<router::CommandRouter> m_router;

    std::mutex m_lock;
    std::optional<pellix_core::events::EventReceiver> m_receiver; // guarded by m_lock
    std::vector<std::string> m_events; // guarded by m_lock
};

} // namespace pellix_desktop_lib::command_testing
