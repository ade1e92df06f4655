// Events per second from the bus through the forwarder to a page that counts them, next to the
// same events handed to `emit` alone (the page bridge's own figure), both sent from a service's
// thread while the main thread runs the web views. The sender keeps at most 56 events ahead of
// the forwarder, as the bus holds 64: a lag would lose events, which the page would report.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge/event_emitter.hpp"
#include "bridge/page_bridge.hpp"
#include "events/event_forwarding.hpp"
#include "events/ui_events.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/main_loop.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "shell/web_pages.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_core::json::Node;
using namespace pellix_desktop_lib;
namespace app_event = pellix_core::events::app_event;

constexpr int events_per_run = 20000;
constexpr std::uint64_t most_ahead = 56;
constexpr std::uint64_t caught_up = 8;

struct Heard {
    int ready = 0;
    bool counted = false;
    bool complete = true;
};
Heard heard;

bool handle(bridge::Invocation& invocation)
{
    const Node* body = std::get_if<Node>(&invocation.body);
    if (invocation.command == "ready") {
        ++heard.ready;
    } else if (invocation.command == "counted") {
        heard.counted = true;
        const Node* count = body->find("count");
        const Node* in_order = body->find("inOrder");
        heard.complete = count && count->as_unsigned() && *count->as_unsigned() == events_per_run && in_order
            && in_order->as_bool() && *in_order->as_bool();
    } else {
        return false;
    }
    invocation.reply.resolve("null");
    return true;
}

template <typename Predicate>
bool pump_until(Predicate done, std::chrono::seconds bound = 60s)
{
    return pellix_testing::iterate_main_context_until(done, bound);
}

[[noreturn]] void stop(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

bridge::EventRegistry registry;
bridge::EventEmitter emitter(registry, stop);
// Every "pellix-event" emitted so far, as the forwarder's pace.
std::atomic<std::uint64_t> emitted{0};
// The count the waiting sender is to be woken at. Woken at every event instead, it would take a
// core from the forwarder some fifty times for each time it may go on.
std::atomic<std::uint64_t> wake_at{UINT64_MAX};

pellix_core::events::AppEvent numbered(int n)
{
    return app_event::RecordingFailed{std::to_string(n) + "/" + std::to_string(events_per_run - 1)};
}

void open_page()
{
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 400, 300);
    WebKitWebView* view = shell::create_page_view("bench", false);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(GTK_WIDGET(window));
    webkit_web_view_load_uri(view, shell::page_address("count.html").c_str());
    pump_until([] { return heard.ready >= 1; });
}

// Runs `send` on a thread of its own once per iteration and times it until the page counted
// every event.
template <class Send>
void time_counting(benchmark::State& state, Send send)
{
    for (auto _ : state) {
        heard.counted = false;
        heard.complete = true;
        const auto started = std::chrono::steady_clock::now();
        std::thread sender(send);
        const bool counted = pump_until([] { return heard.counted; });
        sender.join();
        if (!counted) {
            state.SkipWithError("the page did not count every event within a minute");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!heard.complete) {
            state.SkipWithError("an event was lost or out of order");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * events_per_run);
}

void BM_EmitAlone(benchmark::State& state)
{
    time_counting(state, [] {
        for (int n = 0; n < events_per_run; ++n) {
            if (!emitter.emit(events::PellixEvent{numbered(n)}))
                stop("emit failed");
        }
    });
}

void BM_ThroughTheForwarder(benchmark::State& state)
{
    auto sender = std::make_optional(pellix_core::events::EventSender::create());
    std::thread forwarder([receiver = sender->subscribe()]() mutable {
        events::forward_events(std::move(receiver), {}, emitter);
    });
    time_counting(state, [&] {
        const std::uint64_t base = emitted.load();
        for (int n = 0; n < events_per_run; ++n) {
            // Near the bus's capacity, waits (without spinning, which would take a core from the
            // forwarder) until the forwarder has nearly caught up, rather than after every event.
            const std::uint64_t sent = base + static_cast<std::uint64_t>(n);
            if (sent >= emitted.load() + most_ahead) {
                wake_at.store(sent - caught_up);
                for (std::uint64_t seen = emitted.load(); sent > seen + caught_up; seen = emitted.load())
                    emitted.wait(seen);
                wake_at.store(UINT64_MAX);
            }
            sender->publish(numbered(n));
        }
    });
    sender.reset();
    forwarder.join();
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
    std::filesystem::copy_file(std::filesystem::path(PELLIX_WEB_TESTING) / "pellix-bridge.js", pages / "pellix-bridge.js");
    ::setenv("PELLIX_TEST_PAGES", pages.path().c_str(), 1);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
        return 1;
    shell::register_page_scheme();
    if (!bridge::register_ui_events(registry))
        return 1;
    bridge::set_invoke_handler(handle);
    emitter.add_sink(bridge::web_view_event_sink());
    emitter.listen("pellix-event", [](const std::string&) {
        if (emitted.fetch_add(1) + 1 >= wake_at.load())
            emitted.notify_all();
    });
    open_page();

    for (auto* bench : {benchmark::RegisterBenchmark("emit_alone", BM_EmitAlone),
             benchmark::RegisterBenchmark("through_forward_events", BM_ThroughTheForwarder)})
        bench->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    // The two take turns in a shuffled order, so that the shared machine's swings of load fall on
    // both alike rather than on whichever ran during one.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaved.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    // The web views and the X server go with the process.
    ::_exit(0);
}
