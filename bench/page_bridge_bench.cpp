// Events from `emit` to pages that count them, next to a bare loop of
// webkit_web_view_evaluate_javascript calls doing the same count (one and three windows); and the
// round trip of an echo command through the "pellix" message handler, which the command router
// adds its work to. Real web views in this process, on an X server of the bench's own.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/event_emitter.hpp"
#include "bridge/page_bridge.hpp"
#include "pellix_core/json/writer.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "shell/web_pages.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;
using namespace pellix_desktop_lib;

// Numbered from 0, so the last event each page waits for is 999; a page's report passes in
// `handle` only if its count equals this exactly.
constexpr int events_per_run = 1000;
constexpr int echo_calls = 500;

// What the pages told the bench, on the main thread.
struct Heard {
    // Never reset: pages stay open between benchmarks and `open_views` compares this with the
    // total number of views, not with the ones just added.
    int ready = 0;
    // Pages that have reported in the current iteration; `time_counting` clears it before each
    // send.
    int counted = 0;
    bool all_complete = true;
    std::optional<double> echo_ms;
};
Heard heard;

std::vector<WebKitWebView*> views;

// Runs while `pump_until` iterates the main loop, which is why the benchmarks can read `heard`
// without a lock.
bool handle(bridge::Invocation& invocation)
{
    const Node* body = std::get_if<Node>(&invocation.body);
    if (invocation.command == "ready") {
        ++heard.ready;
    } else if (invocation.command == "counted") {
        ++heard.counted;
        const Node* count = body->find("count");
        const Node* in_order = body->find("inOrder");
        // Sticky within an iteration: one page reporting 999 events, or events out of order,
        // leaves it false whatever the other pages report later.
        heard.all_complete = heard.all_complete && count && count->as_unsigned() && *count->as_unsigned() == events_per_run
            && in_order && in_order->as_bool() && *in_order->as_bool();
    } else if (invocation.command == "echoed") {
        // A whole number of milliseconds arrives as an integer.
        const Node* ms = body->find("ms");
        if (ms && ms->as_float())
            heard.echo_ms = *ms->as_float();
        else if (ms && ms->as_unsigned())
            heard.echo_ms = static_cast<double>(*ms->as_unsigned());
    } else if (invocation.command != "echo") {
        // An unknown command returns before the reply is touched.
        return false;
    }
    // An echo is written back to JSON from its parsed body, so that work is part of the measured
    // round trip; the other commands answer with JSON null.
    invocation.reply.resolve(invocation.command == "echo" ? *pellix_core::json::to_text(*body) : "null");
    return true;
}

template <typename Predicate>
bool pump_until(Predicate done, std::chrono::seconds bound = 60s)
{
    return pellix_testing::iterate_main_context_until(done, bound);
}

// Only adds what is lacking: after a one-window run, asking for three opens two more and waits
// until `ready` reaches 3. Views are never closed, so a one-window run may have idle ones beside
// it.
void open_views(std::size_t count)
{
    while (views.size() < count) {
        auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(window, 400, 300);
        WebKitWebView* view = shell::create_page_view("bench-" + std::to_string(views.size()), false);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(GTK_WIDGET(window));
        webkit_web_view_load_uri(view, shell::page_address("count.html").c_str());
        views.push_back(view);
    }
    const int wanted = static_cast<int>(count);
    pump_until([&] { return heard.ready >= wanted; });
}

[[noreturn]] void stop(std::string_view message)
{
    // A string_view need not end in a null byte, hence the explicit length.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

// Must stay above the emitter, which is constructed from it: globals in one file are initialised
// in order of declaration.
bridge::EventRegistry registry;
bridge::EventEmitter emitter(registry, stop);

// Runs `send` once per iteration and times it until every window has counted all the events.
template <class Send>
void time_counting(benchmark::State& state, Send send)
{
    const auto windows = static_cast<std::size_t>(state.range(0));
    open_views(windows);
    for (auto _ : state) {
        heard.counted = 0;
        heard.all_complete = true;
        // The clock covers both sending and delivery, as pages can only report back once the loop
        // is pumped after `send` returns.
        const auto started = std::chrono::steady_clock::now();
        send(windows);
        if (!pump_until([&] { return heard.counted == static_cast<int>(windows); })) {
            state.SkipWithError("the pages did not count every event within a minute");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!heard.all_complete) {
            state.SkipWithError("an event was lost or out of order");
            return;
        }
    }
    // Counts events sent, not deliveries: with three windows, 1000 events reach pages 3000 times
    // but still count as 1000 items.
    state.SetItemsProcessed(state.iterations() * events_per_run);
}

void BM_EmitToCountingPages(benchmark::State& state)
{
    // The window count is ignored because `emit_plain` names no window; the sink registered in
    // `main` decides where an event goes.
    time_counting(state, [](std::size_t) {
        for (int n = 0; n < events_per_run; ++n) {
            const Node payload(Node::Object{{"n", Node::integer(std::uint64_t(n))}, {"last", Node::integer(std::uint64_t{events_per_run - 1})}});
            if (!emitter.emit_plain("count", payload))
                stop("emit failed");
        }
    });
}

void BM_BareEvaluateLoop(benchmark::State& state)
{
    time_counting(state, [](std::size_t windows) {
        for (int n = 0; n < events_per_run; ++n) {
            // Built once per event and shared by all windows, such as `bareCount(0, 999)`. No
            // completion callback is passed; the end is known from the pages' "counted" commands.
            const std::string script = "bareCount(" + std::to_string(n) + ", " + std::to_string(events_per_run - 1) + ")";
            for (std::size_t at = 0; at < windows; ++at)
                webkit_web_view_evaluate_javascript(views[at], script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void BM_EchoRoundTrip(benchmark::State& state)
{
    open_views(1);
    const std::string script = "echoLoop(" + std::to_string(echo_calls) + ")";
    for (auto _ : state) {
        // Without this, the previous iteration's value would satisfy the wait at once.
        heard.echo_ms.reset();
        webkit_web_view_evaluate_javascript(views[0], script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!pump_until([] { return heard.echo_ms.has_value(); })) {
            state.SkipWithError("the echo loop did not finish within a minute");
            return;
        }
        // The page's own clock: from its first call to its last answer.
        state.SetIterationTime(*heard.echo_ms / 1000.0 / echo_calls);
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto started = pellix_testing::PrivateDisplay::start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    ::setenv("DISPLAY", started->name().c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    pellix_testing::ScratchFolder pages;
    for (const auto& entry : std::filesystem::directory_iterator(PELLIX_BENCH_PAGES))
        std::filesystem::copy_file(entry.path(), pages / entry.path().filename().string());
    // `copy_file` refuses to overwrite by default, so the pages folder must not hold a file of
    // this name itself.
    std::filesystem::copy_file(std::filesystem::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", pages / "pellix-bridge.js");
    ::setenv("PELLIX_TEST_PAGES", pages.path().c_str(), 1);
    // Has to precede GTK's initialisation; otherwise GDK could choose a Wayland session over the
    // private X server named in DISPLAY.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return 1;
    shell::register_page_scheme();
    // In place before a benchmark opens the first view, since `open_views` waits for the "ready"
    // command that arrives here.
    bridge::set_invoke_handler(handle);
    emitter.add_sink(bridge::web_view_event_sink());

    // One iteration is a full run of 1000 events, repeated five times with only the aggregates
    // printed. Manual time makes the library use what `SetIterationTime` was given.
    for (auto* bench : {benchmark::RegisterBenchmark("emit_to_counting_pages", BM_EmitToCountingPages),
             benchmark::RegisterBenchmark("bare_evaluate_javascript_loop", BM_BareEvaluateLoop)})
        bench->ArgName("windows")->Arg(1)->Arg(3)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("echo_round_trip", BM_EchoRoundTrip)
        ->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // `_exit` skips destructors and does not flush stdio, so buffered results would be lost
    // without this.
    std::fflush(nullptr);
    // The web views and the X server go with the process.
    ::_exit(0);
}
