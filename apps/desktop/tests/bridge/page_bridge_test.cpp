// The bridge between real web views and the back end, in this process on an X server of each
// test's own: the pages (tests/bridge/pages and the page module of testing/web) call an echo
// handler and report what came back through the bridge itself.

#include "bridge/page_bridge.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "bridge/event_emitter.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;
namespace fs = std::filesystem;

struct Report {
    std::string label;
    std::string json;
};

std::string text_of(const Node& node) { return *pellix_core::json::to_text(node); }

// The page does not keep the order of an object's keys, so texts are compared with every object
// sorted by key.
std::string sorted(std::string_view json) { return text_of(*pellix_core::json::parse_value(json)); }

// Answers as the tests' pages expect; "report" keeps what a page found.
class EchoHandler {
public:
    bool operator()(Invocation& invocation)
    {
        const Node* json = std::get_if<Node>(&invocation.body);
        if (invocation.command == "report") {
            std::lock_guard locked(m_lock);
            m_reports.push_back({invocation.label, text_of(*json)});
            invocation.reply.resolve("null");
            return true;
        }
        if (invocation.command == "echo") {
            Node::Object answer{{"name", Node(invocation.command)}, {"label", Node(invocation.label)}};
            if (json) {
                answer.emplace_back("body", *json);
            } else {
                Node::Array bytes;
                for (std::uint8_t byte : std::get<std::vector<std::uint8_t>>(invocation.body))
                    bytes.push_back(Node::integer(std::uint64_t{byte}));
                answer.emplace_back("bytes", Node(std::move(bytes)));
            }
            invocation.reply.resolve(text_of(Node(std::move(answer))));
            return true;
        }
        if (invocation.command == "drop")
            return true; // the reply goes with the invocation
        if (invocation.command == "fail") {
            invocation.reply.reject(R"({"message":"not found: recording 7"})");
            return true;
        }
        if (invocation.command == "from-thread") {
            std::thread([reply = std::move(invocation.reply)]() mutable { reply.resolve(R"("settled on a worker")"); }).detach();
            return true;
        }
        return false;
    }

    std::vector<Report> reports() const
    {
        std::lock_guard locked(m_lock);
        return m_reports;
    }

    std::vector<Report> reports_of(std::string_view kind) const
    {
        std::vector<Report> found;
        for (Report& report : reports()) {
            if (report.json.find(fmt_kind(kind)) != std::string::npos)
                found.push_back(std::move(report));
        }
        return found;
    }

private:
    static std::string fmt_kind(std::string_view kind) { return "\"kind\":\"" + std::string(kind) + "\""; }

    mutable std::mutex m_lock;
    std::vector<Report> m_reports;
};

class PageBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(PELLIX_BRIDGE_TEST_PAGES))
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
        set_invoke_handler([handler = m_handler](Invocation& invocation) { return (*handler)(invocation); });
        m_windows.emplace(windows::GdkPrimaryMonitor::create());
    }

    void TearDown() override { set_invoke_handler(nullptr); }

    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds bound = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    pellix_testing::ScratchFolder m_pages;
    std::optional<pellix_testing::PrivateDisplay> m_display;
    std::shared_ptr<EchoHandler> m_handler = std::make_shared<EchoHandler>();
    std::optional<windows::ShellWindows> m_windows; // made once GTK is up
};

std::string expected_echo(std::string_view label)
{
    const std::string answered = R"("name":"echo","label":")" + std::string(label) + "\"";
    return "[{\"ok\":{" + answered + R"(,"body":{"text":"Grüße, 世界 🎬 \"q\" \\","n":1}}},)" //
        + "{\"ok\":{" + answered + R"(,"body":{}}},)" //
        + "{\"ok\":{" + answered + R"(,"bytes":[0,1,255]}},)" //
        + "{\"ok\":{" + answered + R"(,"bytes":[8,7,6]}},)" //
        + "{\"ok\":{" + answered + R"(,"bytes":[4,2]}},)" //
        + R"({"err":"Command x not found"},)" //
        + R"({"err":"command drop was not answered"},)" //
        + R"({"err":{"message":"not found: recording 7"}},)" //
        + R"({"ok":"settled on a worker"}])";
}

// Two windows of the echo page: each call comes back as the page sent it, with the label of the
// window that sent it; rejected objects and rejected strings stay apart.
TEST_F(PageBridgeTest, TheEchoAnswersEachViewWithItsOwnLabel)
{
    m_windows->create_window("main", "echo.html", windows::main_window_attributes());
    m_windows->create_window("second", "echo.html", windows::WindowAttributes{});
    ASSERT_TRUE(pump_until([&] { return m_handler->reports().size() == 2; })) << m_handler->reports().size() << " reports";
    auto reports = m_handler->reports();
    std::ranges::sort(reports, {}, &Report::label);
    EXPECT_EQ(reports[0].label, "main");
    EXPECT_EQ(sorted(reports[0].json), sorted(expected_echo("main")));
    EXPECT_EQ(reports[1].label, "second");
    EXPECT_EQ(sorted(reports[1].json), sorted(expected_echo("second")));
}

[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

TEST_F(PageBridgeTest, EventsReachEveryWindowWholeAndInOrder)
{
    EventRegistry registry;
    ASSERT_TRUE(register_ui_events(registry).has_value());
    EventEmitter emitter(registry, stop_for_test);
    emitter.add_sink(web_view_event_sink());
    const std::vector<std::string> labels{"main", "second", "third"};
    for (const std::string& label : labels)
        m_windows->create_window(label, "events.html", windows::WindowAttributes{});
    ASSERT_TRUE(pump_until([&] { return m_handler->reports_of("ready").size() == labels.size(); }));

    const std::string tricky = R"(</script><script>window.hacked = 1</script> "quoted" 'single' \ back\slash ${x} `tick` )"
                               "\u2028 Grüße 🎬";
    ASSERT_TRUE(emitter.emit(events::PellixEvent{pellix_core::events::AppEvent(pellix_core::events::app_event::PermissionsChanged{})}));
    ASSERT_TRUE(emitter.emit(updates::UpdateChanged{updates::update_status::Available{"1.2.0", "Fixes"}}));
    ASSERT_TRUE(emitter.emit_plain("tricky", Node(tricky)));
    // From another thread, as the services emit.
    constexpr int events = 1000;
    std::thread([&] {
        for (int n = 0; n < events; ++n) {
            Node count(Node::Object{{"n", Node::integer(std::uint64_t(n))}, {"last", Node::integer(std::uint64_t{events - 1})}});
            ASSERT_TRUE(emitter.emit_plain("count", count));
        }
        ASSERT_TRUE(emitter.emit_plain("done", Node()));
    }).join();

    ASSERT_TRUE(pump_until([&] { return m_handler->reports_of("heard").size() == labels.size(); }))
        << m_handler->reports_of("count").size() << " counts, " << m_handler->reports_of("heard").size() << " heard";
    const std::string heard = R"({"kind":"heard","heard":{"pellix-event":[{"type":"permissionsChanged"}],)"
                              R"("update-changed":[{"state":"available","version":"1.2.0","notes":"Fixes"}],"tricky":[)"
        + text_of(Node(tricky)) + "]}}";
    std::vector<std::string> counted;
    for (const Report& report : m_handler->reports_of("count"))
        counted.push_back(report.label + " " + sorted(report.json));
    std::ranges::sort(counted);
    std::vector<std::string> expected_counts;
    for (const std::string& label : labels)
        expected_counts.push_back(label + " " + sorted(R"({"kind":"count","count":1000,"inOrder":true})"));
    EXPECT_EQ(counted, expected_counts);
    for (const Report& report : m_handler->reports_of("heard")) {
        SCOPED_TRACE(report.label);
        EXPECT_EQ(sorted(report.json), sorted(heard));
    }
}

} // namespace
} // namespace pellix_desktop_lib::bridge
