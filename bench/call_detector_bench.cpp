// What the call detector costs while the application runs: the CPU and the wake-ups of the
// threads it adds (its own and its audio connection's), over ten seconds with nothing recording
// and over ten more while another application records, next to a bare loop that lists the
// server's recorders once a second on a connection of its own, measured the same way in the same
// run. The detector does more per poll than the loop (it tells who each recorder is); the
// difference is what that costs.
//
//   scripts/with-test-services.sh build/bench/pellix-call-detector-bench

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "pellix_core/events/event_bus.hpp"
#include "pellix_integrations/service/call_monitor.hpp"
#include "pellix_platform/pulse/connection.hpp"
#include "pellix_platform/pulse/stream_list.hpp"
#include "pellix_testing/foreign_process.hpp"
#include "pellix_testing/thread_stats.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace pulse = pellix_platform::pulse;
namespace service = pellix_integrations::service;

constexpr auto settle_time = 1500ms;
constexpr auto measured_time = 10s;

struct Figures {
    double cpu_ms = 0;
    double core_percent = 0;
    double wakes_per_second = 0;
    std::size_t threads = 0;
};

// Starts what `start` makes, lets it settle (a first poll connects), then measures the threads
// that appeared meanwhile until what it made is destroyed.
template <typename Start>
Figures measure(Start start)
{
    const std::vector<pid_t> before = pellix_testing::own_threads();
    auto running = start();
    std::this_thread::sleep_for(settle_time);
    std::vector<pid_t> added;
    std::ranges::set_difference(pellix_testing::own_threads(), before, std::back_inserter(added));

    const auto totals = [&] {
        std::pair<std::int64_t, std::int64_t> sums{0, 0};
        for (pid_t thread : added) {
            sums.first += pellix_testing::thread_run_time_ns(thread).value_or(0);
            sums.second += pellix_testing::thread_waits(thread).value_or(0);
        }
        return sums;
    };
    const auto [cpu_start, switches_start] = totals();
    const auto wall_start = Clock::now();
    std::this_thread::sleep_for(measured_time);
    const auto [cpu_end, switches_end] = totals();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    const double cpu = static_cast<double>(cpu_end - cpu_start) / 1e9;
    return {cpu * 1e3, cpu / wall * 100.0, static_cast<double>(switches_end - switches_start) / wall, added.size()};
}

// The peer: one listing of the source outputs a second, and nothing done with the answer.
class BareListingLoop {
public:
    explicit BareListingLoop(std::unique_ptr<pulse::Connection> connection)
        : m_connection(std::move(connection))
        , m_thread([this] { run(); })
    {
    }
    ~BareListingLoop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    BareListingLoop(const BareListingLoop&) = delete;
    BareListingLoop& operator=(const BareListingLoop&) = delete;

private:
    void run()
    {
        for (;;) {
            const auto outputs = pulse::source_outputs(*m_connection, Clock::now() + 2s);
            (void)outputs;
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, 1s, [this] { return m_stop; }))
                return;
        }
    }

    std::unique_ptr<pulse::Connection> m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

std::unique_ptr<BareListingLoop> start_bare_loop()
{
    auto connection = pulse::Connection::connect("pellix-bench-listing", 5s);
    if (!connection) {
        std::fprintf(stderr, "the peer could not connect: %s\n", connection.error().display().c_str());
        std::exit(1);
    }
    return std::make_unique<BareListingLoop>(std::move(*connection));
}

std::unique_ptr<service::CallDetector> start_detector()
{
    auto detector = service::CallDetector::start(std::make_shared<service::CallMonitor>(),
        service::audio_server_call_source(), pellix_core::events::EventSender::create());
    if (!detector) {
        std::fprintf(stderr, "the call detector did not start: %s\n", detector.error().display().c_str());
        std::exit(1);
    }
    return std::move(*detector);
}

bool zoom_records(pulse::Connection& connection)
{
    const auto outputs = pulse::source_outputs(connection, Clock::now() + 2s);
    return outputs && std::ranges::any_of(*outputs, [](const pulse::SourceOutput& output) {
        return output.owner.properties.process_binary == "zoom";
    });
}

void print_row(const char* name, const Figures& figures)
{
    std::printf("%-32s %10.3f %12.4f %12.1f %8zu\n", name, figures.cpu_ms, figures.core_percent,
        figures.wakes_per_second, figures.threads);
}

} // namespace

int main()
{
    if (std::getenv("PULSE_SERVER") == nullptr) {
        std::fprintf(stderr,
            "PULSE_SERVER is not set: run this through scripts/with-test-services.sh, which starts a private "
            "audio server\n");
        return 1;
    }
    auto probe = pulse::Connection::connect("pellix-bench-probe", 5s);
    if (!probe) {
        std::fprintf(stderr, "no audio server answers at %s: %s\n", std::getenv("PULSE_SERVER"),
            probe.error().display().c_str());
        return 1;
    }
    // The detector's log lines go to standard output as well, in order with the table.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The first source in a process reads the desktop entries, which starts GIO's worker thread
    // for good: made once here, that thread is not taken for one of the detector's.
    (void)service::audio_server_call_source();

    std::printf("CPU of the threads each adds, over %lld s after a %lld ms settling time\n",
        static_cast<long long>(measured_time.count()), static_cast<long long>(settle_time.count()));
    std::printf("%-32s %10s %12s %12s %8s\n", "", "CPU ms", "% of a core", "wake-ups/s", "threads");
    print_row("call detector, idle", measure(start_detector));
    print_row("bare listing loop, idle", measure(start_bare_loop));

    // In a process that is not ours: the detector leaves out what this process started, as it
    // does Pellix's own children.
    pellix_testing::ForeignProcess zoom(
        {"parec", "--client-name=Zoom", "--raw", "/dev/null"}, {"PULSE_PROP=application.process.binary=zoom"});
    const auto deadline = Clock::now() + 5s;
    while (zoom.pid() > 0 && !zoom_records(**probe) && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    if (zoom.pid() <= 0 || !zoom_records(**probe)) {
        std::fprintf(stderr, "the recorder posing as Zoom did not start recording (is parec installed?)\n");
        return 1;
    }
    print_row("call detector, Zoom records", measure(start_detector));
    print_row("bare listing loop, Zoom records", measure(start_bare_loop));
    return 0;
}
