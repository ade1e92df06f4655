// The forwarder with real web views, in this process on an X server of the test's own: the bus's
// events reach every page once each, and only after their reaction ran; a page's own request
// comes back to it as an event. Then the same with the application set up as the executable sets
// it up: the real router answers the pages, and a real recording moves the tray.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "events/event_forwarding.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "bridge/page_bridge.hpp"
#include "event_journal.hpp"
#include "events/event_reactions.hpp"
#include "events/state_latch.hpp"
#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/test_services.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "router/shell_window_control.hpp"
#include "shell/setup/app_setup.hpp"
#include "shell/web_pages.hpp"
#include "tray/tray.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::events {
namespace {

using namespace std::chrono_literals;
namespace app_event = pellix_core::events::app_event;
namespace fs = std::filesystem;
using pellix_core::domain::capture::RecorderState;
using pellix_core::domain::capture::RecorderStatus;
using pellix_core::events::AppEvent;

// Objects with their keys sorted, as the page keeps no key order.
std::string sorted(std::string_view json) { return *pellix_core::json::to_text(*pellix_core::json::parse_value(json)); }

// The recorder's state a recorderChanged payload carries; empty for any other payload.
std::string recorder_state_of(const pellix_core::json::Node& payload)
{
    const auto* type = payload.find("type");
    const auto* status = payload.find("status");
    if (type == nullptr || type->as_string() == nullptr || *type->as_string() != "recorderChanged" || status == nullptr)
        return {};
    const auto* state = status->find("state");
    return state != nullptr && state->as_string() != nullptr ? *state->as_string() : std::string();
}


class NoWindows final : public calls::CallPromptWindows {
public:
    pellix_core::Result<std::optional<windows::MonitorGeometry>> primary_monitor() const override
    {
        return std::optional<windows::MonitorGeometry>();
    }
    void close_window(std::string_view) override {}
    pellix_core::Result<void> create_window(std::string_view, std::string, const windows::WindowAttributes&, windows::Position) override
    {
        return {};
    }
};

// The tray's title as the item would show it. It is slow to take a new one, so that a page told
// of an event before its reaction ran would hear it while the old title still shows.
class TitleBackend final : public tray::TrayBackend {
public:
    pellix_core::Result<void> install_menu(const tray::TrayMenu&) override { return {}; }
    void set_title(const std::optional<std::string>& title) override
    {
        std::this_thread::sleep_for(300ms);
        std::lock_guard locked(m_mutex);
        m_title = title.value_or("none");
    }
    std::string title() const
    {
        std::lock_guard locked(m_mutex);
        return m_title;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_title = "none"; // guarded by m_mutex
};

[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

class ForwardingPagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(PELLIX_EVENTS_TEST_PAGES))
            fs::copy_file(entry.path(), m_pages / entry.path().filename().string());
        fs::copy_file(fs::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", m_pages / "pellix-bridge.js");
        ::setenv("PELLIX_TEST_PAGES", m_pages.path().c_str(), 1);
        auto display = pellix_testing::PrivateDisplay::start();
        ASSERT_TRUE(display.has_value()) << display.error();
        m_display.emplace(std::move(*display));
        ::setenv("DISPLAY", m_display->name().c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        shell::register_page_scheme();
        ASSERT_TRUE(bridge::register_ui_events(m_registry).has_value());
        m_emitter.add_sink(bridge::web_view_event_sink());
        bridge::set_invoke_handler([this](bridge::Invocation& invocation) { return handle(invocation); });
        m_windows.emplace(windows::GdkPrimaryMonitor::create());
    }

    void TearDown() override { bridge::set_invoke_handler(nullptr); }

    // On the main thread. Without the router, the permission request stands for the command,
    // which only publishes that the permissions changed.
    bool handle(bridge::Invocation& invocation)
    {
        const auto* body = std::get_if<pellix_core::json::Node>(&invocation.body);
        if (invocation.command == "heard") {
            const std::string payload = sorted(*pellix_core::json::to_text(*body));
            if (const std::string state = recorder_state_of(*body); !state.empty())
                m_journal.note("title when " + invocation.label + " heard " + state + ": " + m_tray_backend->title());
            m_journal.note("page " + invocation.label + " " + payload);
        }
        else if (invocation.command == "answered")
            m_journal.note("answered " + invocation.label + " " + sorted(*pellix_core::json::to_text(*body)));
        else if (invocation.command == "ready")
            return hold_until_all_ready(invocation);
        else if (m_router)
            return m_router->route_invocation(invocation);
        else if (invocation.command == "request_permission")
            m_sender->publish(app_event::PermissionsChanged{});
        else
            return false;
        invocation.reply.resolve("null");
        return true;
    }

    // Both pages listen before either asks for its permission, so each hears both answers.
    bool hold_until_all_ready(bridge::Invocation& invocation)
    {
        m_held_ready.push_back(std::move(invocation.reply));
        if (m_held_ready.size() == m_labels.size()) {
            for (bridge::Reply& reply : m_held_ready)
                reply.resolve("null");
        }
        return true;
    }

    ReactionHandles handles()
    {
        auto note = [this](std::string what) { m_journal.note("react " + what); };
        return {
            .settings = m_settings,
            .recorder_status = [] { return RecorderStatus{}; },
            .current_call = std::make_shared<flow::CurrentCall>(),
            .windows = std::make_shared<NoWindows>(),
            .queue_transcription = [note](const auto& id, std::string, std::vector<std::string>) -> pellix_core::Result<void> {
                note("transcribe " + id.to_string());
                return {};
            },
            .refresh_tray = [this, note](const RecorderStatus& status) {
                m_tray.refresh(status.elapsed_ms, status.state);
                note("tray " + std::to_string(status.elapsed_ms));
            },
        };
    }

    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds bound = 30s)
    {
        return pellix_testing::pump_gtk_until(done, bound);
    }

    pellix_testing::ScratchFolder m_pages;
    std::optional<pellix_testing::PrivateDisplay> m_display;
    pellix_testing::ScratchFolder m_root;
    std::shared_ptr<pellix_storage::settings::SettingsStore> m_settings
        = std::make_shared<pellix_storage::settings::SettingsStore>(pellix_storage::settings::SettingsStore::load(m_root.path()));
    std::optional<pellix_core::events::EventSender> m_sender = pellix_core::events::EventSender::create();
    bridge::EventRegistry m_registry;
    bridge::EventEmitter m_emitter{m_registry, stop_for_test};
    Journal m_journal;
    std::shared_ptr<TitleBackend> m_tray_backend = std::make_shared<TitleBackend>();
    tray::Tray m_tray{m_tray_backend, [] { return std::optional<updates::UpdateStatus>(); }};
    std::optional<windows::ShellWindows> m_windows;
    const std::vector<std::string> m_labels{"main", "second"};
    std::vector<bridge::Reply> m_held_ready; // main thread
    // Answers what the fixture does not; none answers nothing else.
    std::shared_ptr<router::CommandRouter> m_router;
};

// Closes the bus, which ends the forwarder, however the test ends.
struct ForwarderStop {
    std::optional<pellix_core::events::EventSender>& sender;
    std::thread& forwarder;
    ~ForwarderStop()
    {
        sender.reset();
        forwarder.join();
    }
};

TEST_F(ForwardingPagesTest, EveryEventReachesEveryPageOnceAfterItsReaction)
{
    const std::vector<std::string>& labels = m_labels;
    std::thread forwarder([this, receiver = m_sender->subscribe()]() mutable {
        forward_events(std::move(receiver), react_with(handles()), m_emitter);
    });
    const ForwarderStop stop{m_sender, forwarder};
    for (const std::string& label : labels)
        m_windows->create_window(label, "forwarded.html", windows::WindowAttributes{});
    // Each page asks for a permission once it listens; both hear both answers.
    const std::string permissions = sorted(R"({"type":"permissionsChanged"})");
    ASSERT_TRUE(pump_until([&] { return m_journal.count("page ") == 4; })) << m_journal.count("page ") << " heard";
    for (const std::string& label : labels)
        EXPECT_EQ(m_journal.count("page " + label + " " + permissions), 2u) << label;

    auto saved = pellix_core::domain::recording::RecordingId::generate();
    ASSERT_TRUE(saved.has_value());
    const std::vector<std::pair<AppEvent, std::string>> events{
        {app_event::RecorderChanged{status_of(RecorderState::Recording, 5000)}, "tray 5000"},
        {app_event::RecordingSaved{*saved}, "transcribe " + saved->to_string()},
        {app_event::CallDetected{"Zoom", "us.zoom.xos"}, ""},
        {app_event::LibraryChanged{}, ""},
    };
    // From a service's thread, as the bus is used.
    std::thread([&] {
        for (const auto& [event, reaction] : events)
            m_sender->publish(event);
    }).join();
    ASSERT_TRUE(pump_until([&] { return m_journal.count("page ") == 4 + events.size() * labels.size(); }))
        << m_journal.count("page ") << " heard";
    // Nothing more arrives.
    pump_until([] { return false; }, 300ms);

    const auto lines = m_journal.lines();
    const auto at = [&](const std::string& line) {
        return std::ranges::find(lines, line) - lines.begin();
    };
    for (const auto& [event, reaction] : events) {
        const std::string payload = sorted(*event.serialize());
        SCOPED_TRACE(payload);
        for (const std::string& label : labels) {
            const std::string heard = "page " + label + " " + payload;
            EXPECT_EQ(std::ranges::count(lines, heard), 1);
            if (!reaction.empty()) {
                EXPECT_LT(at("react " + reaction), at(heard));
            }
        }
    }
    // The tray shows the recording before a page hears of it.
    for (const std::string& label : labels)
        EXPECT_EQ(std::ranges::count(lines, "title when " + label + " heard recording: ● 00:05"), 1) << label;
    // The pages heard the events in the order they were published.
    for (const std::string& label : labels) {
        std::vector<std::string> heard;
        for (const std::string& line : lines) {
            if (line.starts_with("page " + label + " ") && !line.ends_with(permissions))
                heard.push_back(line.substr(6 + label.size()));
        }
        std::vector<std::string> published;
        for (const auto& [event, reaction] : events)
            published.push_back(sorted(*event.serialize()));
        EXPECT_EQ(heard, published) << label;
    }
}

// The application's services and its forwarder still run when the tests are over, so the
// program ends as the executable does, with _exit once everything is reported: destroying the
// process's statics under running threads would crash it.
class EndWithoutStatics final : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        std::fflush(nullptr);
        std::_Exit(unit.Passed() ? EXIT_SUCCESS : EXIT_FAILURE);
    }
};

[[maybe_unused]] const bool end_without_statics = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EndWithoutStatics);
    return true;
}();

// What the application's forwarder uses. It ends only when the bus closes, and the application
// state its reactions hold keeps a sender of the bus, so, as in the executable, it runs until the
// process ends: it is detached and holds these itself.
struct AppForwarding {
    state::ManagedState managed;
    bridge::EventRegistry registry;
    bridge::EventEmitter emitter{registry, stop_for_test};
    StateLatch<state::AppState> latch;
    std::shared_ptr<tray::Tray> tray;
};

// The application set up over fresh folders as the executable sets it up, its forwarder started
// by the setup and reacting through the application's state, the pages answered by the real
// router; only the tray's item is the test's.
class ForwardingAppPagesTest : public ForwardingPagesTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ForwardingPagesTest::SetUp());
        ASSERT_TRUE(register_ui_events(m_forwarding->registry).has_value());
        m_forwarding->emitter.add_sink(bridge::web_view_event_sink());
        m_forwarding->tray =
            std::make_shared<tray::Tray>(m_tray_backend, [] { return std::optional<updates::UpdateStatus>(); });
        std::shared_ptr<flow::WindowOperations> operations(std::shared_ptr<void>(), &*m_windows);
        shell::setup::LaterSteps later{
            .forward_events =
                [forwarding = m_forwarding](pellix_core::events::EventReceiver receiver) {
                    std::thread([forwarding, receiver = std::move(receiver)]() mutable {
                        auto refresh = [forwarding](const RecorderStatus& status) {
                            tray::refresh_tray(forwarding->managed, status.elapsed_ms, status.state);
                        };
                        const auto react = react_with(
                            app_reaction_handles(forwarding->latch.wait(), std::make_shared<NoWindows>(), refresh));
                        forward_events(std::move(receiver), react, forwarding->emitter);
                    }).detach();
                },
            .start_updates = {},
            .create_tray =
                [forwarding = m_forwarding](state::ManagedState& managed) {
                    managed.manage(forwarding->tray);
                    return forwarding->tray->create();
                },
            .register_shortcut = {},
        };
        auto set_up =
            shell::setup::app_setup({.windows = operations, .later = std::move(later)}, m_forwarding->managed);
        ASSERT_TRUE(set_up.has_value()) << set_up.error().display();
        m_app = m_forwarding->managed.try_state<state::AppState>();
        ASSERT_TRUE(m_app);
        m_forwarding->latch.release(m_app);
        m_control.emplace(*m_windows);
        m_router = std::make_shared<router::CommandRouter>(router::application_command_table(),
            router::RouterServices{m_forwarding->managed, *m_control, m_forwarding->emitter,
                [](std::function<void()> task) { std::thread(std::move(task)).detach(); }, {},
                commands::frame::BlockingPool(
                    [](std::function<void()> work) { std::thread(std::move(work)).detach(); })});
    }

    // Runs `work` on a thread of its own while this thread serves the windows.
    template <class Work>
    void while_serving(Work work)
    {
        auto done = std::async(std::launch::async, std::move(work));
        ASSERT_TRUE(pump_until([&] { return done.wait_for(0ms) == std::future_status::ready; }, 60s));
        done.get();
    }

    // The recorder states the pages heard, in order, each with the title shown when it was heard.
    std::vector<std::string> titles_heard(const std::string& label) const
    {
        std::vector<std::string> heard;
        const std::string prefix = "title when " + label + " heard ";
        for (const std::string& line : m_journal.lines()) {
            if (line.starts_with(prefix))
                heard.push_back(line.substr(prefix.size()));
        }
        return heard;
    }

    pellix_testing::ScratchFolder m_home;
    pellix_testing::ScopedEnvironment m_home_variable{"HOME", (m_home / "home").string()};
    pellix_testing::ScopedEnvironment m_data{"XDG_DATA_HOME", (m_home / "data").string()};
    pellix_testing::ScopedEnvironment m_config{"XDG_CONFIG_HOME", (m_home / "config").string()};
    pellix_testing::ScopedEnvironment m_audio{"PULSE_SERVER", std::string(pellix_testing::absent_audio_server)};
    std::shared_ptr<AppForwarding> m_forwarding = std::make_shared<AppForwarding>();
    std::shared_ptr<state::AppState> m_app;
    std::optional<router::ShellWindowControl> m_control;
};

TEST_F(ForwardingAppPagesTest, ThePagesHearTheirPermissionRequestsAndARealRecordingAfterTheTray)
{
    const std::vector<std::string>& labels = m_labels;
    for (const std::string& label : labels)
        m_windows->create_window(label, "forwarded.html", windows::WindowAttributes{});

    // Each page's request_permission through the router is followed by the event, which both
    // pages hear, once for each request.
    const std::string permissions = sorted(R"({"type":"permissionsChanged"})");
    ASSERT_TRUE(pump_until([&] { return m_journal.count("answered ") == 2 && m_journal.count("page ") >= 4; }))
        << m_journal.count("answered ") << " answered, " << m_journal.count("page ") << " heard";
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        EXPECT_EQ(m_journal.count("page " + label + " " + permissions), 2u);
        const auto lines = m_journal.lines();
        const auto answer = std::ranges::find_if(
            lines, [&](const std::string& line) { return line.starts_with("answered " + label + " "); });
        ASSERT_NE(answer, lines.end());
        const std::string state = answer->substr(answer->find(' ', 9) + 1);
        EXPECT_TRUE(state == R"({"state":"granted"})" || state == R"({"state":"denied"})"
            || state == R"({"state":"notDetermined"})")
            << state;
    }

    // A real recording of this display, begun as the countdown's end begins it.
    pellix_core::domain::capture::RecordingRequest request;
    request.source = pellix_core::domain::recording::CaptureSource::Display{flow::testing::first_display_id()};
    request.title = "Forwarded";
    m_app->pending.set(request);
    bool confirmed = false;
    bridge::Invocation confirm{"confirm_countdown", *pellix_core::json::parse("{}"), "main",
        bridge::Reply("confirm_countdown", [&confirmed](bridge::ReplyOutcome, std::string) { confirmed = true; })};
    ASSERT_TRUE(m_router->route_invocation(confirm));
    ASSERT_TRUE(pump_until([&] { return confirmed; }));
    ASSERT_TRUE(pump_until([&] { return titles_heard("main").size() == 1 && titles_heard("second").size() == 1; }))
        << "no page heard the recording start";
    ASSERT_EQ(m_app->recorder->status().state, RecorderState::Recording);

    ASSERT_NO_FATAL_FAILURE(while_serving([this] { flow::finish_recording(m_app->flow); }));
    ASSERT_TRUE(pump_until([&] { return titles_heard("main").size() == 3 && titles_heard("second").size() == 3; }))
        << titles_heard("main").size() << " recorder changes heard";
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        const auto heard = titles_heard(label);
        // Each change was shown before the page heard of it: its own title, or, for the save, the
        // next one's when that change came close behind.
        EXPECT_EQ(heard[0], "recording: ● 00:00");
        EXPECT_TRUE(heard[1] == "finishing: Saving…" || heard[1] == "finishing: none") << heard[1];
        EXPECT_EQ(heard[2], "idle: none");
    }
    const auto saved = m_app->library->list();
    ASSERT_TRUE(saved.has_value()) << saved.error().display();
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().title, "Forwarded");
    const std::string saved_event
        = sorted(*pellix_core::events::AppEvent(app_event::RecordingSaved{saved->front().id}).serialize());
    // The pages hear it each in their own time.
    EXPECT_TRUE(pump_until([&] {
        return m_journal.count("page main " + saved_event) >= 1 && m_journal.count("page second " + saved_event) >= 1;
    }));
    for (const std::string& label : labels)
        EXPECT_EQ(m_journal.count("page " + label + " " + saved_event), 1u) << label;
}

} // namespace
} // namespace pellix_desktop_lib::events
