// The router's own commands in this process, as a page in a real web view calls them, with the
// application set up over fresh folders on an X server of the test's own.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "bridge/event_emitter.hpp"
#include "bridge/page_bridge.hpp"
#include "pellix_capture/recorder/bundle_manifest.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/recording_opener.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/test_services.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "router/shell_window_control.hpp"
#include "shell/main_thread.hpp"
#include "shell/setup/app_setup.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::router {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pellix_core::json::Node;
using pellix_testing::ScopedEnvironment;
using pellix_testing::ScratchFolder;

// The result of to_text is dereferenced unchecked, so callers pass only nodes that can be written
// as text.
std::string text_of(const Node& node) { return *pellix_core::json::to_text(node); }

// The page does not keep the order of an object's keys, so its texts are compared with every
// object sorted by key; the order the router writes is checked in this process.
std::string sorted(std::string_view json) { return text_of(*pellix_core::json::parse_value(json)); }

// An interrupted bundle with a second of sound, which the setup recovers under `title`.
void add_interrupted_bundle(const fs::path& recordings, std::string_view id, const std::string& title)
{
    namespace recording = pellix_core::domain::recording;
    // The title names the folder as well as the recording, so it has to be usable as a file name.
    const fs::path bundle = recordings / (title + ".pellix");
    fs::create_directories(bundle);
    pellix_capture::recorder::Marker marker;
    marker.recording = {*recording::RecordingId::parse(id), title, recording::RecordingKind::Screen,
        *pellix_core::time::UtcTime::parse_rfc3339("2025-03-04T12:00:00Z"), 0, recording::BundlePath(bundle)};
    marker.request.source = recording::CaptureSource::None{};
    ASSERT_TRUE(pellix_capture::recorder::write_marker(bundle, marker));
    // anullsrc gives silence, here 48,000 mono 16-bit samples. An empty text from run_ffmpeg
    // counts as success; any other text appears in the failed comparison.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t", "1", "-c:a", "pcm_s16le",
                  (bundle / "recording.mov").string()}),
        "");
}

// Handed to the event emitter as its stop function. The failure is recorded before abort ends the
// whole test process, and control never goes back to the emitter.
[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

// Sets up the whole application anew for each test. Commands reach m_router in two ways: from a
// page, through the invoke handler that SetUp installs, or straight from a test, through
// invocation() and route_invocation. The environment overrides are members, so they are in force
// before SetUp runs and are lifted only after the application state and windows are destroyed.
class RouterPageTest : public testing::Test {
protected:
    // The order matters: the bundle must be on disk before app_setup, which recovers it, and GTK
    // must be started on the private display before any window object is made.
    void SetUp() override
    {
        // The pages and the bridge script go into one folder, the one PELLIX_TEST_PAGES names, so
        // a page finds the script beside itself.
        for (const auto& entry : fs::directory_iterator(PELLIX_ROUTER_TEST_PAGES))
            fs::copy_file(entry.path(), m_pages / entry.path().filename().string());
        fs::copy_file(fs::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", m_pages / "pellix-bridge.js");
        // A failed ASSERT in a helper returns from the helper alone; this wrapper makes SetUp stop
        // too.
        ASSERT_NO_FATAL_FAILURE(add_interrupted_bundle(recordings(), "3f2c1a9e-4b7d-4e21-9c3a-1d2e3f4a5b6c", "Alpha"));
        auto display = pellix_testing::PrivateDisplay::start();
        ASSERT_TRUE(display.has_value()) << display.error();
        m_display.emplace(std::move(*display));
        ::setenv("DISPLAY", m_display->name().c_str(), 1);
        // GTK looks at DISPLAY and the allowed backends when it opens its display, so both are set
        // before gtk_init_check. Without the restriction a Wayland session could be chosen over
        // the private X server.
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        shell::register_page_scheme();
        ASSERT_TRUE(bridge::register_ui_events(m_registry).has_value());
        m_events.add_sink(bridge::web_view_event_sink());
        m_windows.emplace(windows::GdkPrimaryMonitor::create());
        m_control.emplace(*m_windows);
        // The empty owner makes a shared_ptr that points at m_windows without owning it, so
        // m_windows must outlive its users. It does for m_managed, m_app and m_router, which are
        // declared later and so destroyed earlier.
        std::shared_ptr<flow::WindowOperations> operations(std::shared_ptr<void>(), &*m_windows);
        auto set_up = shell::setup::app_setup({.windows = operations, .later = {}}, m_managed);
        ASSERT_TRUE(set_up.has_value()) << set_up.error().display();
        m_app = m_managed.try_state<state::AppState>();
        // Both executors start a detached thread for each task, so work runs beside the main loop
        // and nothing joins it when a test ends.
        m_router = std::make_shared<CommandRouter>(application_command_table(),
            RouterServices{m_managed, *m_control, m_events, [](std::function<void()> task) { std::thread(std::move(task)).detach(); }, {},
                commands::frame::BlockingPool([](std::function<void()> work) { std::thread(std::move(work)).detach(); })});
        // "report" is not a router command: it carries the page's results to the test and is
        // answered with null here. Every other command goes to the router, whose return value says
        // whether it was handled.
        bridge::set_invoke_handler([this](bridge::Invocation& invocation) {
            if (invocation.command != "report")
                return m_router->route_invocation(invocation);
            std::lock_guard locked(m_lock);
            // std::get throws unless the body holds a JSON node, so a report cannot be sent as
            // bytes.
            m_report = text_of(std::get<Node>(invocation.body));
            invocation.reply.resolve("null");
            return true;
        });
    }

    // The handler captures this, so it is removed while the fixture still exists; a late page call
    // would otherwise reach destroyed members.
    void TearDown() override { bridge::set_invoke_handler(nullptr); }

    // The folder the application uses when no settings name another, below the scratch HOME.
    fs::path recordings() const { return m_root / "home" / "Videos" / "Pellix"; }

    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds bound = 30s)
    {
        return pellix_testing::pump_gtk_until(done, bound);
    }

    // Runs every operation posted so far.
    void settle_windows()
    {
        // Queues a marker behind the operations already posted and pumps until it has run, which
        // relies on posted tasks running in order.
        bool done = false;
        shell::post_to_main([&] { done = true; });
        ASSERT_TRUE(pump_until([&] { return done; }));
    }

    std::optional<std::string> report()
    {
        // A copy is returned, so the caller holds no reference to guarded state once the lock is
        // released.
        std::lock_guard locked(m_lock);
        return m_report;
    }

    // Asks GTK's own list for the window whose role is "main" instead of relying on ShellWindows.
    // A window that does not exist counts as not visible.
    bool main_visible() const
    {
        GList* windows = gtk_window_list_toplevels();
        bool visible = false;
        for (GList* at = windows; at != nullptr; at = at->next) {
            const char* role = gtk_window_get_role(GTK_WINDOW(at->data));
            if (role != nullptr && std::string_view(role) == "main")
                visible = gtk_widget_get_visible(GTK_WIDGET(at->data));
        }
        // The caller owns the list but not the windows in it, so freeing the list is enough.
        g_list_free(windows);
        return visible;
    }

    // Makes a call that appears to come from the window "main". The outcome is dropped, so callers
    // tell success from rejection by the text alone. The arguments must be valid JSON, as the
    // parse result is dereferenced unchecked.
    bridge::Invocation invocation(std::string command, std::string_view args, std::function<void(std::string)> answered)
    {
        return {command, *pellix_core::json::parse(args), "main",
            bridge::Reply(command, [answered = std::move(answered)](bridge::ReplyOutcome, std::string json) { answered(std::move(json)); })};
    }

    // Members are built in this order and destroyed in reverse. The folders come first because the
    // overrides below take their paths, and they stay until everything after them is gone.
    ScratchFolder m_root;
    ScratchFolder m_pages;
    ScopedEnvironment m_home{"HOME", (m_root / "home").string()};
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_root / "data").string()};
    ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_root / "config").string()};
    // Names a server that is not there, which keeps the tests away from the sound of the machine
    // they run on.
    ScopedEnvironment m_audio{"PULSE_SERVER", std::string(pellix_testing::absent_audio_server)};
    ScopedEnvironment m_page_folder{"PELLIX_TEST_PAGES", m_pages.path().string()};
    // Keeps GTK from starting its accessibility bridge.
    ScopedEnvironment m_no_accessibility{"NO_AT_BRIDGE", std::string("1")};
    pellix_testing::RecordingOpener m_opener;
    std::optional<pellix_testing::PrivateDisplay> m_display;
    bridge::EventRegistry m_registry;
    bridge::EventEmitter m_events{m_registry, stop_for_test};
    // Optional so that it can be built in SetUp, after GTK has started on the private display.
    std::optional<windows::ShellWindows> m_windows;
    std::optional<ShellWindowControl> m_control;
    state::ManagedState m_managed;
    std::shared_ptr<state::AppState> m_app;
    std::shared_ptr<CommandRouter> m_router;
    std::mutex m_lock;
    std::optional<std::string> m_report; // guarded by m_lock
};

TEST_F(RouterPageTest, APageGetsEachCommandsAnswer)
{
    m_windows->create_window("main", "router.html", windows::main_window_attributes());
    // The bound covers the start of the web view as well as all the calls the page makes.
    ASSERT_TRUE(pump_until([&] { return report().has_value(); }, 60s)) << "no report";
    const Node reported = *pellix_core::json::parse(*report());
    const Node::Array& results = *reported.find("results")->as_array();
    std::vector<std::string> answers;
    for (const Node& result : results)
        answers.push_back(sorted(text_of(result)));

    // Entry 8 is the first camera request. Its answer depends on the machine, so any of three
    // states is accepted, but the repeated request must then give the same one.
    const std::string camera = text_of(*results[8].find("ok"));
    EXPECT_TRUE(camera == R"("granted")" || camera == R"("denied")" || camera == R"("notDetermined")") << camera;
    // Doubled braces stand for single ones in a format string. Passing the values through text_of
    // quotes and escapes them.
    const std::string app_info = fmt::format(
        R"({{"cmd":"app_info","ok":{{"version":"0.1.3","bridgeVersion":{},"dataDir":{},"recordingsDir":{},"runningAsApp":true}}}})",
        text_of(Node(pellix_macos_bridge::ffi::query_bridge_version(m_app->flow.bridge))),
        text_of(Node((m_root / "data" / "app.pellix.desktop").string())), text_of(Node(recordings().string())));
    // Command names match exactly: another case, a trailing space or a hyphen makes them unknown.
    // In this list a plain string in err refuses the name or the arguments, while an object with a
    // message comes from the command itself. Recovered recordings are handed out once, so the
    // second request gets an empty list.
    const std::vector<std::string> expected{
        R"({"cmd":"App_info","err":"Command App_info not found"})",
        R"({"cmd":"app_info ","err":"Command app_info  not found"})",
        R"({"cmd":"app-info","err":"Command app-info not found"})",
        app_info,
        R"({"cmd":"open_website","err":{"message":"invalid input: unknown page Feedback"}})",
        R"({"cmd":"open_website","ok":null})",
        R"({"cmd":"open_website","err":"invalid args `page` for command `open_website`: command open_website missing required key page"})",
        R"({"cmd":"open_website","err":"invalid args `page` for command `open_website`: command open_website expected a value for key page but the IPC call used a bytes payload"})",
        R"({"cmd":"request_permission","ok":)" + camera + "}",
        R"({"cmd":"request_permission","ok":)" + camera + "}",
        R"({"cmd":"request_permission","err":"invalid args `kind` for command `request_permission`: unknown variant `Camera`, expected one of `screenRecording`, `microphone`, `camera`, `accessibility`, `inputMonitoring`, `speechRecognition`, `audioCapture`"})",
        R"({"cmd":"take_recovered_recordings","ok":["Alpha"]})",
        R"({"cmd":"take_recovered_recordings","ok":[]})",
        R"({"cmd":"confirm_countdown","ok":null})",
        R"({"cmd":"submit_area_selection","err":{"message":"invalid input: area is too small"}})",
        R"({"cmd":"submit_area_selection","err":"invalid args `selection` for command `submit_area_selection`: missing field `height`"})",
        R"({"cmd":"submit_area_selection","ok":null})",
        R"({"cmd":"submit_area_selection","ok":null})",
    };
    std::vector<std::string> expected_sorted;
    for (const std::string& answer : expected)
        expected_sorted.push_back(sorted(answer));
    EXPECT_EQ(answers, expected_sorted);
    // Only the two accepted areas are heard; the refused ones sent no event. The first is 16 by
    // 16, so a side of 16 passes, while 15.9 is refused in a later test.
    EXPECT_EQ(sorted(text_of(*reported.find("heard"))),
        sorted(R"([{"displayId":7,"x":1.5,"y":2,"width":16,"height":16},{"displayId":1,"x":0,"y":0,"width":640,"height":480}])"));
    // Only the page the router knows was opened; "Feedback" opened nothing.
    EXPECT_EQ(m_opener.wait_for(1), std::vector<std::string>{"https://pellix.app/feedback?type=review&v=0.1.3"});
    EXPECT_EQ(m_app->recorder->status().state, pellix_core::domain::capture::RecorderState::Idle) << "nothing was begun";
}

// The texts as the router writes them, keys in their declared order.
TEST_F(RouterPageTest, AnswersAndEventsKeepTheirKeyOrder)
{
    std::string info;
    // Nothing pumps the loop between routing and checking, so app_info has to answer before
    // route_invocation returns.
    auto asked = invocation("app_info", "{}", [&](std::string json) { info = std::move(json); });
    ASSERT_TRUE(m_router->route_invocation(asked));
    EXPECT_TRUE(info.starts_with(R"({"version":"0.1.3","bridgeVersion":)")) << info;
    // The leading quote closes the bridge version, which shows that it is a string and that
    // dataDir follows it directly.
    EXPECT_NE(info.find(R"(","dataDir":)"), std::string::npos) << info;
    EXPECT_TRUE(info.ends_with(R"(","runningAsApp":true})")) << info;
    EXPECT_LT(info.find("dataDir"), info.find("recordingsDir")) << info;

    std::vector<std::string> payloads;
    const auto listening = m_events.listen("area-selected", [&](const std::string& payload) { payloads.push_back(payload); });
    std::string answer;
    // The keys are sent in the reverse of their declared order. The largest 32-bit unsigned number
    // must come back unchanged, and the whole numbers -3 and 20 come out as -3.0 and 20.0 because
    // those fields are written as floating point.
    auto submitted = invocation("submit_area_selection",
        R"({"selection":{"height":16.5,"width":20,"y":-3,"x":1.25,"displayId":4294967295}})",
        [&](std::string json) { answer = std::move(json); });
    ASSERT_TRUE(m_router->route_invocation(submitted));
    // The listener refers to the local payloads, so it must be gone before the test returns.
    m_events.unlisten(listening);
    EXPECT_EQ(answer, "null");
    EXPECT_EQ(payloads, std::vector<std::string>{R"({"displayId":4294967295,"x":1.25,"y":-3.0,"width":20.0,"height":16.5})"});
}

// The bus is read inside the reply callback, because a look after route_invocation had returned
// could not tell which came first. The subscription is made before the call so that the event is
// not missed.
TEST_F(RouterPageTest, AGrantedRequestIsOnTheBusBeforeItsAnswer)
{
    auto receiver = m_app->events.subscribe();
    bool heard_first = false;
    std::string answer;
    auto call = invocation("request_permission", R"({"kind":"microphone"})", [&](std::string json) {
        heard_first = std::holds_alternative<pellix_core::events::AppEvent>(receiver.try_receive());
        answer = std::move(json);
    });
    ASSERT_TRUE(m_router->route_invocation(call));
    // An empty answer would mean the callback had not run, and heard_first would then say nothing
    // about the order.
    ASSERT_FALSE(answer.empty());
    EXPECT_TRUE(heard_first) << answer;
}

// The area picker's submission shows main only when no capture bar is open, and closes the
// picker either way; a refused area changes no window.
TEST_F(RouterPageTest, AnAreaShowsMainOnlyWithoutACaptureBar)
{
    m_windows->create_window("main", "router.html", windows::main_window_attributes());
    m_windows->create_window("area-picker", "router.html", windows::WindowAttributes{});
    struct Case {
        const char* name;
        bool capture_bar;
        const char* selection;
        bool main_shown;
        bool picker_open;
    };
    // The array form gives the fields by position: display 1, origin 0,0 and a size of 640 by 480.
    const Case cases[] = {
        {"too small", false, R"({"displayId":1,"x":0,"y":0,"width":15.9,"height":400})", false, true},
        {"with a capture bar", true, R"([1,0,0,640,480])", false, false},
        {"without one", false, R"([1,0,0,640,480])", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted area closes the picker, so each case asks for it again; in the first case,
        // and after the refused one, it is still open here.
        m_windows->create_window("area-picker", "router.html", windows::WindowAttributes{});
        if (c.capture_bar)
            m_windows->create_window("capture-bar", "router.html", windows::WindowAttributes{});
        else
            m_windows->close_window("capture-bar");
        // With main hidden first, only the submission can account for it being visible afterwards.
        // Settling before the call puts this case's windows in place, and settling after it lets
        // the effects show.
        m_windows->hide_main_window();
        ASSERT_NO_FATAL_FAILURE(settle_windows());
        std::string answer;
        auto call = invocation("submit_area_selection", fmt::format(R"({{"selection":{}}})", c.selection),
            [&](std::string json) { answer = std::move(json); });
        ASSERT_TRUE(m_router->route_invocation(call));
        ASSERT_NO_FATAL_FAILURE(settle_windows());
        EXPECT_EQ(main_visible(), c.main_shown) << answer;
        // Presence is checked, not visibility: a closed picker must have left the list, not merely
        // be hidden.
        bool picker = false;
        GList* all = gtk_window_list_toplevels();
        for (GList* at = all; at != nullptr; at = at->next) {
            const char* role = gtk_window_get_role(GTK_WINDOW(at->data));
            picker = picker || (role != nullptr && std::string_view(role) == "area-picker");
        }
        g_list_free(all);
        EXPECT_EQ(picker, c.picker_open);
    }
}

} // namespace
} // namespace pellix_desktop_lib::router

namespace pellix_desktop_lib::router {
namespace {

// The settings name the recordings folder; the setup reads them as the user left them.
struct FolderCase {
    const char* name;
    const char* recordings_dir; // relative to the scratch folder when it starts with "@"
    // The whole text given to the reply: null on success, otherwise the error object.
    const char* answer;
    bool created;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class RecordingsFolderTest : public RouterPageTest, public testing::WithParamInterface<FolderCase> {
protected:
    // The settings file must be written before the base SetUp, which runs app_setup and so reads
    // it. m_root is usable already, being a member.
    void SetUp() override
    {
        std::string folder = GetParam().recordings_dir;
        if (folder.starts_with('@'))
            folder = (m_root / folder.substr(1)).string();
        m_folder = folder;
        fs::create_directories(m_root / "data" / "app.pellix.desktop");
        pellix_testing::write_content(m_root / "data" / "app.pellix.desktop" / "settings.json",
            text_of(Node(Node::Object{{"recordingsDir", Node(folder)}})));
        RouterPageTest::SetUp();
    }

    fs::path m_folder;
};

TEST_P(RecordingsFolderTest, OpensOnlyAnAbsoluteFolderItCreated)
{
    const FolderCase& c = GetParam();
    // A relative folder would be made below the working folder.
    const fs::path working = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the checks.
    fs::current_path(m_root.path());
    std::string answer;
    auto call = invocation("open_recordings_folder", "{}", [&](std::string json) { answer = std::move(json); });
    ASSERT_TRUE(m_router->route_invocation(call));
    // Joining with an absolute path yields that path unchanged, so one expression serves both
    // cases: "relative/Pellix" is looked for below the scratch folder, the absolute one where it
    // stands.
    const bool created = fs::is_directory(m_root.path() / m_folder);
    fs::current_path(working);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(created, c.created);
    // The opener must have received the folder exactly as the settings spell it, or nothing at all
    // for the refused one.
    EXPECT_EQ(m_opener.wait_for(c.created ? 1 : 0, 2s), c.created ? std::vector<std::string>{m_folder.string()} : std::vector<std::string>{});
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, RecordingsFolderTest,
    testing::Values(FolderCase{"absolute", "@elsewhere/Pellix", "null", true},
        FolderCase{"relative", "relative/Pellix", R"({"message":"invalid input: recordings folder must be an absolute path"})", false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellix_desktop_lib::router
