// The round trip of take_recovered_recordings from a page through the command router (the
// application set up over fresh folders), next to the page bridge's bare echo handler in the same
// run: 2,000 calls one after another and with 200 in flight, timed by the page from each call to
// its answer (median, 99th percentile, and the run's time per call). Real web views in this process, on an X server of the bench's own.

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "app_fixture.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/event_emitter.hpp"
#include "bridge/page_bridge.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/test_services.hpp"
#include "router/application_commands.hpp"
#include "router/command_router.hpp"
#include "shell/web_pages.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;
using namespace pellix_desktop_lib;

// One run sends this many calls; the page's script gets the count as its second argument.
constexpr int calls = 2000;

// What the page has reported so far. handle() fills it while pump_until() turns the main loop, and
// the waits poll it. p50_ms doubles as the sign that a run has ended.
struct Heard {
    bool ready = false;
    std::optional<double> mean_ms;
    std::optional<double> p50_ms;
    std::optional<double> p99_ms;
};
Heard heard;
std::shared_ptr<router::CommandRouter> command_router;
WebKitWebView* view = nullptr;

// Reads a number in either form the JSON may hold it: a float is returned as it is, an unsigned
// integer is widened, so 3 gives 3.0. A missing member, or a value that reads as neither, gives
// 0.0.
double milliseconds(const Node* value)
{
    if (value && value->as_float())
        return *value->as_float();
    return value && value->as_unsigned() ? static_cast<double>(*value->as_unsigned()) : 0.0;
}

// Answers the page's own three commands here and hands the rest to the router, so echo measures
// the bridge without routing. The page must send a JSON body with echo and timed, since both read
// it through body.
bool handle(bridge::Invocation& invocation)
{
    const Node* body = std::get_if<Node>(&invocation.body);
    if (invocation.command == "echo") {
        invocation.reply.resolve(*pellix_core::json::to_text(*body));
        return true;
    }
    if (invocation.command == "ready") {
        heard.ready = true;
    } else if (invocation.command == "timed") {
        // All three figures are stored within one call, and the waiting loop looks again only
        // after the handler returns, so a set p50_ms means the other two are there as well.
        heard.mean_ms = milliseconds(body->find("mean"));
        heard.p50_ms = milliseconds(body->find("p50"));
        heard.p99_ms = milliseconds(body->find("p99"));
    } else {
        return command_router->route_invocation(invocation);
    }
    // ready and timed carry nothing back, but their calls still need an answer to settle in the
    // page.
    invocation.reply.resolve("null");
    return true;
}

template <typename Predicate>
bool pump_until(Predicate done, std::chrono::seconds bound = 120s)
{
    // The web view and handle() are served by this thread's main loop, so waiting has to keep it
    // turning; a plain sleep would stall the very calls awaited. False means the bound passed
    // first.
    return pellix_testing::iterate_main_context_until(done, bound);
}

void BM_RoundTrip(benchmark::State& state, std::string command)
{
    // For example roundTrips('echo', 2000, 200): the page keeps the clock and the number of calls
    // in flight.
    const std::string script = "roundTrips('" + command + "', " + std::to_string(calls) + ", " + std::to_string(state.range(0)) + ")";
    double mean = 0;
    double p50 = 0;
    double p99 = 0;
    for (auto _ : state) {
        // Without the reset, the figure from the previous repetition would end the wait at once.
        heard.p50_ms.reset();
        // Only starts the script: no callback is given, and the figures come back later through
        // the timed command. The -1 says the text ends at its null byte.
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!pump_until([] { return heard.p50_ms.has_value(); })) {
            state.SkipWithError("the calls did not finish within two minutes");
            return;
        }
        // Kept outside the loop for the counters below. The page reports milliseconds and the
        // library takes seconds, so a mean of 0.25 becomes 0.00025 s and prints as 250 µs.
        mean = *heard.mean_ms;
        p50 = *heard.p50_ms;
        p99 = *heard.p99_ms;
        // The run's time per call: the page's clock is too coarse for one call's.
        state.SetIterationTime(mean / 1000.0);
    }
    state.counters["mean_ms"] = mean;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
}

[[noreturn]] void stop(std::string_view message)
{
    // A string_view need not end in a null byte, so its length is passed along.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    // The display comes first because its name must be in DISPLAY before GTK connects, and the
    // folder variables must be set before the application reads them.
    auto started = pellix_testing::PrivateDisplay::start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    pellix_testing::ScratchFolder root;
    pellix_testing::ScratchFolder pages;
    ::setenv("DISPLAY", started->name().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("PULSE_SERVER", pellix_testing::absent_audio_server, 1);
    // Copies one level, by file name alone, so the pages folder is expected to hold plain files.
    for (const auto& entry : std::filesystem::directory_iterator(PELLIX_BENCH_PAGES))
        std::filesystem::copy_file(entry.path(), pages / entry.path().filename().string());
    std::filesystem::copy_file(std::filesystem::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", pages / "pellix-bridge.js");
    ::setenv("PELLIX_TEST_PAGES", pages.path().c_str(), 1);
    auto set_up = pellix_bench::set_up_app(false, stop);
    if (!set_up) {
        std::fprintf(stderr, "%s\n", set_up.error().c_str());
        return 1;
    }
    // Both executors run the work at once on the calling thread, so they add no thread switch to
    // the measured time. The router must exist before handle() is installed, as handle() uses it
    // unchecked.
    command_router = std::make_shared<router::CommandRouter>(router::application_command_table(),
        router::RouterServices{*set_up->managed, *set_up->control, *set_up->events, [](std::function<void()> task) { task(); }, {},
            commands::frame::BlockingPool([](std::function<void()> work) { work(); })});
    bridge::set_invoke_handler(handle);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 400, 300);
    view = shell::create_page_view("main", false);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(window));
    webkit_web_view_load_uri(view, shell::page_address("round_trip.html").c_str());
    // roundTrips can be called only once the page has run its scripts, which it tells through
    // ready.
    if (!pump_until([] { return heard.ready; }))
        return 1;

    // One iteration is a whole run of 2,000 calls, so the count is fixed at 1 rather than left to
    // the library. Each command runs with 1 and with 200 in flight, three times each.
    for (const char* command : {"echo", "take_recovered_recordings"})
        benchmark::RegisterBenchmark((std::string("round_trip/") + command).c_str(), BM_RoundTrip, std::string(command))
            ->ArgName("in_flight")->Arg(1)->Arg(200)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // _exit does not flush stdio buffers, so the results are written out first.
    std::fflush(nullptr);
    ::_exit(0);
}
