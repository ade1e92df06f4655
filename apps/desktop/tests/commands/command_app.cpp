// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/command_app.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "bridge/page_bridge.hpp"
#include "pellix_core/events/app_event.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/test_services.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "router/shell_window_control.hpp"
#include "shell/main_thread.hpp"
#include "shell/setup/app_setup.hpp"
#include "shell/task_runtime.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/gtk_file_dialog.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::command_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// As the shell's own start makes them.
constexpr std::size_t task_threads = 2;
constexpr std::size_t blocking_threads = 4;
// One bound for replies and for posted window operations, since both are waited for through
// pump_until.
constexpr auto answer_bound = 60s;

// The emitter takes this as a handler that must not return. ADD_FAILURE only records the message
// and goes on, so the abort is what ends the process.
[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

// The local static runs the start once per process and keeps its result, a failure included: later
// applications in the same process share the GTK started by the first one, on the display that
// DISPLAY named then.
bool start_gtk()
{
    static const bool started = [] {
        // GDK picks its backend when it opens the display, so the limit to X11 has to be set
        // before gtk_init_check.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        shell::register_page_scheme();
        return true;
    }();
    return started;
}

// Facts of the entry itself: lstat and symlink_status do not follow a link, so a changed link
// shows even when its target is the same. A path that is not there gives the default facts, type
// none. `name` serves only to recognise the "-shm" suffix.
FileFacts facts_of(const fs::path& path, std::string_view name)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    // Whole nanoseconds, so that a rewrite of equal size within the same second still shows: 2 s
    // and 5 ns become 2'000'000'005.
    FileFacts facts{fs::symlink_status(path).type(), static_cast<std::uintmax_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    // A folder's own size is the file system's affair, and its entries are listed one by one
    // anyway. Its time stays, so a file made and removed again inside it still changes the
    // snapshot.
    if (S_ISDIR(status.st_mode))
        facts.size = 0;
    if (name.ends_with("-shm")) {
        facts.size = 0;
        facts.modified_ns = 0;
    }
    return facts;
}

// Adds the entries below `folder`, not the folder itself, under keys such as "data:settings.json".
// The error-code overloads keep it from throwing when a folder is missing: nothing is added then.
// An error on the way ends the walk with what was found so far.
void walk(const fs::path& folder, std::string_view prefix, std::map<std::string, FileFacts>& files)
{
    std::error_code failed;
    for (fs::recursive_directory_iterator at(folder, fs::directory_options::none, failed), end; !failed && at != end;
         at.increment(failed)) {
        const std::string name = std::string(prefix) + at->path().lexically_relative(folder).string();
        files[name] = facts_of(at->path(), name);
    }
}

// The toplevels that carry a role, sorted by it, so that the order of GTK's own list cannot make
// two snapshots differ.
std::vector<WindowFacts> gtk_windows()
{
    std::vector<WindowFacts> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        const char* role = gtk_window_get_role(window);
        // GTK keeps toplevels of its own, such as those behind menus and tooltips. They have no
        // role and would come and go in the snapshots.
        if (role == nullptr)
            continue;
        WindowFacts facts{role, static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)))};
        gtk_window_get_position(window, &facts.x, &facts.y);
        gtk_window_get_size(window, &facts.width, &facts.height);
        found.push_back(std::move(facts));
    }
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(windows);
    std::ranges::sort(found, {}, &WindowFacts::role);
    return found;
}

} // namespace

// GoogleTest finds this by argument-dependent lookup when a comparison of snapshots fails, so it
// has to stay in Snapshot's namespace. The file type is printed as the enum's number.
void PrintTo(const Snapshot& snapshot, std::ostream* out)
{
    for (const auto& [name, facts] : snapshot.files)
        *out << "\n  " << name << " type " << static_cast<int>(facts.type) << " size " << facts.size << " time "
             << facts.modified_ns;
    for (const std::string& record : snapshot.library)
        *out << "\n  record " << record;
    for (const WindowFacts& window : snapshot.windows)
        *out << "\n  window " << window.role << (window.visible ? " shown " : " hidden ") << window.x << "," << window.y
             << " " << window.width << "x" << window.height;
}

// Members are initialised in the order of their declaration, so both scratch folders exist before
// the variables point into them. The variables are in place before set_up starts GTK and the
// application, which read them.
CommandApp::CommandApp()
    : m_home("HOME", (m_root / "home").string())
    , m_data("XDG_DATA_HOME", (m_root / "data").string())
    , m_config("XDG_CONFIG_HOME", (m_root / "config").string())
    , m_state_home("XDG_STATE_HOME", (m_root / "state").string())
    , m_page_folder("PELLIX_TEST_PAGES", m_pages.path().string())
    , m_no_accessibility("NO_AT_BRIDGE", std::string("1"))
{
}

// The constructor is private, hence the plain new. When set_up fails, the destructor still runs on
// the half-built application; its resets do nothing for members that were not made yet.
std::unique_ptr<CommandApp> CommandApp::start(CommandAppOptions options)
{
    std::unique_ptr<CommandApp> app(new CommandApp);
    if (!app->set_up(std::move(options)))
        return nullptr;
    return app;
}

// Builds from the bottom up: emitter, windows, window control, managed state, runtime, then the
// router that refers to them. Failures are reported with ADD_FAILURE and a false result, because
// the ASSERT macros need a function returning void.
bool CommandApp::set_up(CommandAppOptions options)
{
    // Checked ahead of start_gtk, which would keep the failure for the rest of the process even if
    // a later test set DISPLAY.
    if (std::getenv("DISPLAY") == nullptr) {
        ADD_FAILURE() << "DISPLAY is not set: run the tests through scripts/with-test-services.sh";
        return false;
    }
    if (!start_gtk()) {
        ADD_FAILURE() << "GTK did not start on " << std::getenv("DISPLAY");
        return false;
    }
    // Written before any window is made, so that the page is already in the folder
    // PELLIX_TEST_PAGES names when a window asks for it.
    pellix_testing::write_content(m_pages / "index.html", "<!doctype html><title>Pellix</title>");
    const fs::path data = m_root / "data" / "app.pellix.desktop";
    fs::create_directories(data);
    for (const auto& [name, content] : options.data_files)
        pellix_testing::write_content(data / name, content);

    if (auto registered = bridge::register_ui_events(m_registry); !registered) {
        ADD_FAILURE() << registered.error().display();
        return false;
    }
    m_emitter = std::make_unique<bridge::EventEmitter>(m_registry, stop_for_test);
    m_emitter->add_sink(bridge::web_view_event_sink());
    m_windows = std::make_unique<windows::ShellWindows>(windows::GdkPrimaryMonitor::create());
    m_control = std::make_unique<router::ShellWindowControl>(*m_windows);
    m_managed = std::make_unique<state::ManagedState>();
    if (options.main_window)
        m_windows->create_main_window();
    // The windows outlive the state; the handle only shares them.
    std::shared_ptr<flow::WindowOperations> operations(std::shared_ptr<void>(), m_windows.get());
    auto set_up = shell::setup::app_setup({.windows = operations, .later = {}, .bridge = options.bridge}, *m_managed);
    if (!set_up) {
        ADD_FAILURE() << set_up.error().display();
        return false;
    }
    // The setup leaves its results in m_managed rather than returning them, so the state is looked
    // up there. Sharing it keeps it at hand for the test through state().
    m_app = m_managed->try_state<state::AppState>();
    if (!m_app) {
        ADD_FAILURE() << "the setup managed no application state";
        return false;
    }
    {
        // Subscribed before the router exists, so no command can publish an event that the count
        // in Answer::events_before misses.
        std::lock_guard held(m_lock);
        m_receiver.emplace(m_app->events.subscribe());
    }
    m_runtime = std::make_unique<shell::TaskRuntime>(task_threads, blocking_threads);
    // The router's services take a plain pointer and do not own the runtime. That lets the
    // destructor end the runtime first, while the router its tasks use is still there.
    shell::TaskRuntime* runtime = m_runtime.get();
    m_router = std::make_shared<router::CommandRouter>(options.table ? options.table() : router::application_command_table(),
        router::RouterServices{
            .managed = *m_managed,
            .windows = *m_control,
            .events = *m_emitter,
            .spawn = [runtime](std::function<void()> task) { runtime->spawn(std::move(task)); },
            .opener = {},
            .blocking = commands::frame::BlockingPool(
                [runtime](std::function<void()> work) { runtime->spawn_blocking(std::move(work)); }),
            .file_dialog = options.file_dialog ? options.file_dialog : std::make_shared<windows::GtkFileDialog>(),
        });
    bridge::set_invoke_handler(router::invoke_handler(m_router));
    // Window operations posted during the setup run here, so a test's first snapshot does not
    // catch them halfway.
    settle_windows();
    return true;
}

CommandApp::~CommandApp()
{
    // The handler is set for the whole process, so it goes first: a page still open cannot start a
    // command in an application being taken down.
    bridge::set_invoke_handler(nullptr);
    // Tasks and pool work first: they reach into the router's services and the state.
    m_runtime.reset();
    m_router.reset();
    {
        // A reply's callback may read the receiver from another thread, hence the lock. Without a
        // receiver, drain_events just returns the count it has.
        std::lock_guard held(m_lock);
        m_receiver.reset();
    }
    m_app.reset();
    m_managed.reset();
    m_control.reset();
    m_windows.reset();
    // Lets operations posted up to here run before the windows they may concern are destroyed.
    settle_windows();
    // The shell never destroys its windows (main lives as long as the process); the next
    // application of this process must not find them.
    GList* windows = gtk_window_list_toplevels();
    // The list is a copy made for the caller, so destroying a window does not alter it during the
    // loop. The role test is the one gtk_windows uses.
    for (GList* at = windows; at != nullptr; at = at->next) {
        if (gtk_window_get_role(GTK_WINDOW(at->data)) != nullptr)
            gtk_widget_destroy(GTK_WIDGET(at->data));
    }
    g_list_free(windows);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

bool CommandApp::pump_until(const std::function<bool()>& done)
{
    return pellix_testing::pump_gtk_until(done, answer_bound);
}

// Called from the test's thread and from whichever thread replies, so the lock covers both the
// receiver and m_events. The result is the total since the start, not the number just moved: with
// 3 events stored and 2 waiting on the bus it returns 5.
std::size_t CommandApp::drain_events()
{
    std::lock_guard held(m_lock);
    if (!m_receiver)
        return m_events.size();
    for (;;) {
        auto received = m_receiver->try_receive();
        // The receive does not block; whatever it gives other than an event ends the loop.
        const auto* event = std::get_if<pellix_core::events::AppEvent>(&received);
        if (!event)
            break;
        auto text = event->serialize();
        // An event that cannot be written still takes a place in the list, so the counts stay
        // right.
        m_events.push_back(text ? *text : "unwritable event: " + text.error().display());
    }
    return m_events.size();
}

// Shared between the PendingCall and the reply's callback, so a reply that comes after the caller
// has given up still has somewhere to go.
struct PendingCall::Settled {
    mutable std::mutex lock;
    std::optional<Answer> answer; // guarded by lock
};

// Polled on the test's thread while the reply may be written on another. It needs a call made by
// send; a PendingCall made by itself has no Settled.
bool PendingCall::answered() const
{
    std::lock_guard held(m_settled->lock);
    return m_settled->answer.has_value();
}

PendingCall CommandApp::send(std::string_view name, std::string_view args)
{
    PendingCall call;
    call.m_name = name;
    call.m_settled = std::make_shared<PendingCall::Settled>();
    bridge::Reply reply(std::string(name), [this, settled = call.m_settled](bridge::ReplyOutcome outcome, std::string json) {
        // The events are counted before the answer becomes visible, so a waiting test cannot slip
        // its own later events into the count. drain_events has let go of m_lock by the next line,
        // so the two locks are not held together.
        const std::size_t before = drain_events();
        std::lock_guard held(settled->lock);
        settled->answer = Answer{outcome, std::move(json), before};
    });
    // As the page bridge reads a body: in document order, a number beyond a double refused.
    auto body = pellix_core::json::parse(args);
    if (!body) {
        // A refusal goes through the same callback as a real reply, so the caller waits for it in
        // the same way.
        reply.reject_with_text("the arguments are not JSON: " + body.error().message());
    } else {
        bridge::Invocation invocation{std::string(name), std::move(*body), "main", std::move(reply)};
        // A page's call comes in a turn of the main loop, whose thread then owns the main context:
        // work that a command hands to that thread (the clipboard's) runs at once, as it does there.
        const bool owned = g_main_context_acquire(g_main_context_default()) != FALSE;
        bridge::dispatch_invocation(invocation);
        // Released only if it was acquired here; another thread may own the context.
        if (owned)
            g_main_context_release(g_main_context_default());
    }
    return call;
}

// On a timeout the test is marked as failed but goes on: wait and invoke then give a default
// Answer, a rejection with empty JSON, and call gives "".
bool CommandApp::answered_in_time(const PendingCall& call)
{
    if (pump_until([&call] { return call.answered(); }))
        return true;
    ADD_FAILURE() << call.m_name << " was not answered within " << answer_bound.count() << " s";
    return false;
}

Answer CommandApp::wait(const PendingCall& call)
{
    if (!answered_in_time(call))
        return {};
    // Copied, so the same call may be waited for more than once.
    std::lock_guard held(call.m_settled->lock);
    return *call.m_settled->answer;
}

Answer CommandApp::invoke(std::string_view name, std::string_view args)
{
    const PendingCall call = send(name, args);
    if (!answered_in_time(call))
        return {};
    // The call is this one's alone, so its answer is moved out rather than copied: a long
    // recording's preview plan is some 16 MB, whose copy the editor commands' bench would time.
    std::lock_guard held(call.m_settled->lock);
    return std::move(*call.m_settled->answer);
}

std::string CommandApp::call(std::string_view name, std::string_view args) { return invoke(name, args).json; }

std::vector<std::string> CommandApp::events()
{
    // Before the lock below, since drain_events takes m_lock itself and a std::mutex cannot be
    // locked twice by one thread.
    drain_events();
    std::lock_guard held(m_lock);
    return m_events;
}

// Posts a marker behind the work already queued and turns the main loop until the marker has run.
// The flag needs no lock: the marker runs on the thread that waits for it.
void CommandApp::settle_windows()
{
    bool done = false;
    shell::post_to_main([&done] { done = true; });
    if (!pump_until([&done] { return done; }))
        ADD_FAILURE() << "the window operations did not run";
}

Snapshot CommandApp::snapshot()
{
    settle_windows();
    Snapshot taken;
    // The folders Pellix writes to; WebKit's own caches beside them come and go as it pleases.
    walk(m_app->data_dir, "data:", taken.files);
    walk(m_app->default_recordings_dir, "recordings:", taken.files);
    // The folder in use is listed only where it differs from the default one, which is walked
    // already.
    if (const fs::path in_use = m_app->recordings_dir(); in_use.is_absolute() && in_use != m_app->default_recordings_dir)
        walk(in_use, "recordings in use:", taken.files);
    walk(log_dir(), "logs:", taken.files);
    // walk gives nothing both for an empty folder and for a missing one; this entry tells them
    // apart, as its type is none when the folder is missing.
    taken.files["logs"] = facts_of(log_dir(), "logs");
    if (auto records = m_app->library->list()) {
        for (const auto& record : *records)
            taken.library.push_back(record.serialize().value_or("unwritable record"));
    } else {
        // An unreadable library becomes an entry too, so a call that breaks the library makes the
        // snapshots differ.
        taken.library.push_back("library unreadable: " + records.error().display());
    }
    taken.windows = gtk_windows();
    return taken;
}

} // namespace pellix_desktop_lib::command_testing
