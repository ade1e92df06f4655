// The bridge between real web views and the back end, in this process on an X server of each
// test's own: the pages (tests/bridge/pages and the page module of apps/desktop/ui/testing) call an echo
// handler and report what came back through the bridge itself.

#include "bridge/page_bridge.hpp"

#include <chrono>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/asset_scheme.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_cache.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/media_environment.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"
#include "windows/gdk_primary_monitor.hpp"
#include "windows/shell_windows.hpp"
#include "pellix_testing/linked_media_module.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;
namespace fs = std::filesystem;

std::string fmt_byte(unsigned char c)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {'%', digits[c >> 4], digits[c & 15]};
}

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

[[noreturn]] void stop_for_test(std::string_view message)
{
    ADD_FAILURE() << message;
    std::abort();
}

class PageBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& entry : fs::directory_iterator(PELLIX_BRIDGE_TEST_PAGES))
            fs::copy_file(entry.path(), m_pages / entry.path().filename().string());
        fs::copy_file(fs::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", m_pages / "pellix-bridge.js");
        ::setenv("PELLIX_TEST_PAGES", m_pages.path().c_str(), 1);
        // The web processes inherit what they need to play asset: media.
        pellix_testing::write_content(m_home / "asset-roots", "");
        prepare_media_environment(PELLIX_GST_PLUGIN_DIR, m_home / "asset-roots");
        m_assets = std::make_shared<AssetScope>(m_home.path(), m_home / "asset-roots");
        auto display = pellix_testing::PrivateDisplay::start();
        ASSERT_TRUE(display.has_value()) << display.error();
        m_display.emplace(std::move(*display));
        ::setenv("DISPLAY", m_display->name().c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        gdk_set_allowed_backends("x11");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        shell::register_page_scheme();
        register_asset_scheme(m_assets, std::make_shared<const AudioTrackCache>(m_assets, AudioTrackCache::media_module_copier(linked_module)));
        set_invoke_handler([handler = m_handler](Invocation& invocation) { return (*handler)(invocation); });
        m_windows.emplace(windows::GdkPrimaryMonitor::create());
    }

    void TearDown() override { set_invoke_handler(nullptr); }

    // Opens a window of each label showing `page` and waits until each page reports "ready";
    // the emitter's events go to the views.
    EventEmitter& open_event_windows(const std::vector<std::string>& labels, const std::string& page)
    {
        EXPECT_TRUE(register_ui_events(m_event_registry).has_value());
        m_emitter.emplace(m_event_registry, stop_for_test);
        m_emitter->add_sink(web_view_event_sink());
        for (const std::string& label : labels)
            m_windows->create_window(label, page, windows::WindowAttributes{});
        EXPECT_TRUE(pump_until([&] { return m_handler->reports_of("ready").size() == labels.size(); }));
        return *m_emitter;
    }

    template <typename Predicate>
    bool pump_until(Predicate done, std::chrono::milliseconds bound = 30s)
    {
        return pellix_testing::pump_gtk_until(done, bound);
    }

    pellix_testing::ScratchFolder m_pages;
    pellix_testing::ScratchFolder m_home;
    std::shared_ptr<AssetScope> m_assets;
    std::optional<pellix_testing::PrivateDisplay> m_display;
    std::shared_ptr<EchoHandler> m_handler = std::make_shared<EchoHandler>();
    std::optional<windows::ShellWindows> m_windows; // made once GTK is up
    EventRegistry m_event_registry;
    std::optional<EventEmitter> m_emitter;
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

TEST_F(PageBridgeTest, EventsReachEveryWindowWholeAndInOrder)
{
    const std::vector<std::string> labels{"main", "second", "third"};
    EventEmitter& emitter = open_event_windows(labels, "events.html");
    ASSERT_FALSE(HasFailure());

    const std::string tricky = R"(</script><script>window.hacked = 1</script> "quoted" 'single' \ back\slash ${x} `tick` )"
                               "\u2028 Grüße 🎬";
    ASSERT_TRUE(emitter.emit(events::PellixEvent{pellix_core::events::AppEvent(pellix_core::events::app_event::PermissionsChanged{})}));
    ASSERT_TRUE(emitter.emit(updates::UpdateChanged{updates::update_status::Available{"1.2.0", "Fixes"}}));
    ASSERT_TRUE(emitter.emit_plain("tricky", Node(tricky)));
    // From another thread, as the services emit.
    constexpr int events = 1000;
    std::thread([&] {
        ASSERT_TRUE(emitter.emit_plain("throws", Node()));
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

// An event for one window reaches the views of that label alone, in its place among the events
// for every window; a label no view has reaches none.
TEST_F(PageBridgeTest, AnEventForOneWindowReachesOnlyThatWindowInItsPlace)
{
    const std::vector<std::string> labels{"capture-bar", "main", "notes"};
    EventEmitter& emitter = open_event_windows(labels, "targeted.html");
    ASSERT_FALSE(HasFailure());

    const auto focused = [](bool value) { return Node(Node::Object{{"focused", Node(value)}}); };
    ASSERT_TRUE(emitter.emit_plain("for-all", Node::integer(std::uint64_t{1})));
    ASSERT_TRUE(emitter.emit_plain_to("main", events::window_focus, focused(true)));
    ASSERT_TRUE(emitter.emit_plain("for-all", Node::integer(std::uint64_t{2})));
    ASSERT_TRUE(emitter.emit_plain_to("capture-bar", events::window_focus, focused(false)));
    ASSERT_TRUE(emitter.emit_plain_to("area-picker", events::window_focus, focused(true)));
    // The loop turned in between, so that the next batch holds an event for one window only.
    (void)pump_until([] { return false; }, 100ms);
    ASSERT_TRUE(emitter.emit_plain_to("main", events::window_focus, focused(false)));
    (void)pump_until([] { return false; }, 100ms);
    ASSERT_TRUE(emitter.emit_plain("done", Node()));

    ASSERT_TRUE(pump_until([&] { return m_handler->reports_of("targeted").size() == labels.size(); }));
    std::map<std::string, std::string> heard;
    for (const Report& report : m_handler->reports_of("targeted"))
        heard[report.label] = sorted(report.json);
    std::map<std::string, std::string> expected{
        {"capture-bar", R"({"kind":"targeted","heard":[["for-all",1],["for-all",2],["window-focus",{"focused":false}]]})"},
        {"main", R"({"kind":"targeted","heard":[["for-all",1],["window-focus",{"focused":true}],["for-all",2],)"
                 R"(["window-focus",{"focused":false}]]})"},
        {"notes", R"({"kind":"targeted","heard":[["for-all",1],["for-all",2]]})"},
    };
    for (auto& [label, json] : expected)
        json = sorted(json);
    EXPECT_EQ(heard, expected);
}

// A page that falls behind gets what came for it meanwhile in one call once it is done, whole and
// in order, however many turns the main thread took in between; afterwards its events go at once
// again.
TEST_F(PageBridgeTest, APageThatFellBehindGetsWhatCameMeanwhileInOneCall)
{
    EventEmitter& emitter = open_event_windows({"main"}, "held.html");
    ASSERT_FALSE(HasFailure());
    const auto numbered = [](int n, int last) {
        return Node(Node::Object{{"n", Node::integer(std::uint64_t(n))}, {"last", Node::integer(std::uint64_t(last))}});
    };
    const auto counted = [](int events, int calls) {
        std::string numbers;
        for (int n = 0; n < events; ++n)
            numbers += (n > 0 ? "," : "") + std::to_string(n);
        return sorted(R"({"kind":"counted","numbers":[)" + numbers + "],\"calls\":" + std::to_string(calls) + "}");
    };

    // Far longer than the turns below take, even on a loaded machine.
    ASSERT_TRUE(emitter.emit_plain("hold", Node(Node::Object{{"ms", Node::integer(std::uint64_t{4000})}})));
    ASSERT_TRUE(pump_until([&] { return !m_handler->reports_of("holding").empty(); }));
    constexpr int behind = 20;
    for (int n = 0; n < behind; ++n) {
        ASSERT_TRUE(emitter.emit_plain("count", numbered(n, behind - 1)));
        (void)pump_until([] { return false; }, 10ms);
    }
    ASSERT_TRUE(pump_until([&] { return m_handler->reports_of("counted").size() == 1; }));
    EXPECT_EQ(sorted(m_handler->reports_of("counted")[0].json), counted(behind, 1));

    ASSERT_TRUE(emitter.emit_plain("count", numbered(0, 0)));
    ASSERT_TRUE(pump_until([&] { return m_handler->reports_of("counted").size() == 2; }));
    EXPECT_EQ(sorted(m_handler->reports_of("counted")[1].json), counted(1, 1));
}

// "%XX" for every byte but letters, digits and "/._-".
std::string percent_encoded(std::string_view text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else
            out += fmt_byte(c);
    }
    return out;
}

std::string asset_address(std::string_view path) { return "asset://localhost" + percent_encoded(path); }

std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A recordings folder with a bundle holding a 2 s H.264/AAC movie and a picture, the same files
// beside the bundle, and links out of it.
class LocalMediaTest : public PageBridgeTest {
protected:
    void SetUp() override
    {
        PageBridgeTest::SetUp();
        fs::create_directories(m_bundle);
        const auto movie = pellix_testing::run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
            "testsrc2=size=320x240:rate=30:duration=2", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-c:a", "aac", "-shortest", m_clip.string()});
        ASSERT_EQ(movie.exit_code, 0) << movie.errors;
        const auto picture = pellix_testing::run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48",
            "-frames:v", "1", (m_bundle / "thumbnail.jpg").string()});
        ASSERT_EQ(picture.exit_code, 0) << picture.errors;
        fs::copy_file(m_clip, m_recordings / "beside.mov");
        fs::copy_file(m_bundle / "thumbnail.jpg", m_recordings / "beside.jpg");
        fs::create_symlink("/etc/passwd", m_bundle / "link-out");
        fs::create_symlink(m_recordings / "beside.mov", m_bundle / "link-out.mov");
        fs::create_symlink(m_recordings / "beside.jpg", m_bundle / "link-out.jpg");
        ASSERT_TRUE(m_assets->allow(m_recordings, AssetRootKind::Recordings).has_value());
        m_recordings = fs::canonical(m_recordings);
        m_bundle = fs::canonical(m_bundle);
        m_clip = fs::canonical(m_clip);
    }

    // Every way out of the bundle a page could try.
    std::vector<std::string> refused_addresses() const
    {
        const std::string bundle = asset_address(m_bundle.string());
        return {
            asset_address((m_recordings / "beside.mov").string()),
            asset_address((m_recordings / "beside.jpg").string()),
            "asset://localhost/etc/passwd",
            bundle + "/%2E%2E/beside.mov", // a ".." the address parser does not fold away
            bundle + "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
            bundle + "/link-out",
            bundle + "/link-out.mov",
            bundle + "/link-out.jpg",
            bundle + "/screen.mov%00.jpg",
            bundle + "/..%5Cbeside.mov",
        };
    }

    std::string refused_query() const
    {
        Node::Array list;
        for (const std::string& address : refused_addresses())
            list.emplace_back(address);
        return percent_encoded(text_of(Node(std::move(list))));
    }

    Node wait_for_report(std::string_view kind)
    {
        EXPECT_TRUE(pump_until([&] { return m_handler->reports_of(kind).size() == 1; }, 60s)) << kind;
        const auto reports = m_handler->reports_of(kind);
        return reports.empty() ? Node() : *pellix_core::json::parse_value(reports[0].json);
    }

    fs::path m_recordings = m_home / "Videos" / "Pellix";
    fs::path m_bundle = m_recordings / "Demo 1.pellix";
    fs::path m_clip = m_bundle / "screen é.mov";
};

// Under the pages' own security policy: the movie plays through the web process's source element
// to its end after a seek, the bundle's picture shows, and neither a media element nor a picture
// gets anything outside the bundle.
TEST_F(LocalMediaTest, AMovieOfABundlePlaysAndSeeksAndNothingElseLoads)
{
    m_windows->create_window("main",
        "media.html?clip=" + percent_encoded(m_clip.string()) + "&picture=" + percent_encoded((m_bundle / "thumbnail.jpg").string())
            + "&refused=" + refused_query(),
        windows::main_window_attributes());
    const Node report = wait_for_report("media");
    SCOPED_TRACE(text_of(report));
    ASSERT_NE(report.find("refused"), nullptr);
    EXPECT_EQ(text_of(*report.find("playback")),
        sorted(R"({"loaded":"loadedmetadata","duration":2,"seeked":"seeked","seekedAt":1,"ended":"ended"})"));
    EXPECT_EQ(text_of(*report.find("picture")), R"("64x48")");
    for (const std::string& address : refused_addresses()) {
        SCOPED_TRACE(address);
        const Node* outcome = report.find("refused")->find(address);
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(text_of(*outcome), R"({"media":"error","picture":"error"})");
    }
}

// fetch() is outside the pages' own policy (it names no asset: connections), so this view's page
// comes without one: the scheme answers byte ranges with 206 and the bytes, 416 past the end, and
// refuses every way out of the bundle with 403 (404 for what is not there).
TEST_F(LocalMediaTest, TheSchemeAnswersRangesAndRefusesOutsideTheScope)
{
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    WebKitWebView* view = shell::create_page_view("fetcher", false);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(window));
    const std::string page = "pellix://localhost/fetch.html?clip=" + percent_encoded(asset_address(m_clip.string()))
        + "&refused=" + refused_query();
    webkit_web_view_load_html(view, "<!doctype html><script type=\"module\" src=\"fetch.js\"></script>", page.c_str());
    const Node report = wait_for_report("fetch");
    SCOPED_TRACE(text_of(report));
    gtk_widget_destroy(GTK_WIDGET(window));

    const std::string bytes = file_bytes(m_clip);
    const std::size_t size = bytes.size();
    const auto part = [&](std::size_t first, std::size_t last, int status = 206) {
        Node::Array four;
        for (std::size_t at = first; at < first + 4; ++at)
            four.push_back(Node::integer(std::uint64_t(static_cast<unsigned char>(bytes[at]))));
        const std::string range = status == 200 ? "null" : "\"bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) + "\"";
        return sorted("{\"status\":" + std::to_string(status) + ",\"contentRange\":" + range + ",\"length\":"
            + std::to_string(last - first + 1) + ",\"first\":" + text_of(Node(std::move(four))) + "}");
    };
    struct Case {
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"bytes=100-199", part(100, 199)},
        {"bytes=-10", part(size - 10, size - 1)},
        {"bytes=0-", part(0, size - 1)},
        {"whole", part(0, size - 1, 200)},
        {"past", "416"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_NE(report.find(c.key), nullptr);
        EXPECT_EQ(text_of(*report.find(c.key)), c.expected);
    }
    for (const std::string& address : refused_addresses()) {
        SCOPED_TRACE(address);
        const Node* status = report.find("refused") ? report.find("refused")->find(address) : nullptr;
        ASSERT_NE(status, nullptr);
        // "%2E%2E/beside.mov" decodes to a path with a ".." component, refused before any lookup.
        EXPECT_EQ(text_of(*status), "403");
    }
}

} // namespace
} // namespace pellix_desktop_lib::bridge
