// Share of one core that the cursor sampler's thread ("pellix-cursor") takes on an X server of its
// own: 5 s with the pointer still, then 5 s with it moving as a device moves it (one xdotool, a
// step every 5 ms), three times over; the table gives the median and the range, and the lines the
// sampler wrote in a round (its first position, then one a step).
//
//   build/bench/pellix-cursor-sampler-bench
//
// The peer, measured the same way in the same run: a bare loop of what one sampling round costs
// at the least, an xcb_query_pointer round trip and an absolute clock_nanosleep wake-up 120 times
// a second, on a connection of its own. With the pointer still, a sampler that rests costs far
// less than the peer; with it moving, the gap to the peer is what a round adds to that floor
// (reading the input events, the recording clock, writing lines).
//
// Needs Xvfb and xdotool; DISPLAY is not used.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_capture/telemetry/cursor_sampler.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_encoder/writer/sample_writer.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/thread_stats.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_capture::pipeline::CapturePipeline;
using pellix_core::time::host_time_ns;

constexpr auto span = 5s;
// Time for a phase's conditions to settle before its span starts.
constexpr auto settle = 200ms;
constexpr int repetitions = 3;
// Steps of 5 ms: longer than a settle and a span.
constexpr int pointer_steps = 1200;
// The screen of PrivateDisplay.
constexpr double screen_width = 1280;
constexpr double screen_height = 720;
// The sampler's own period.
constexpr std::int64_t peer_period_ns = 8'333'000;
constexpr std::string_view sampler_thread = "pellix-cursor";
constexpr std::string_view peer_thread = "pellix-peer";

// Takes every sample and keeps none: the sampler needs the session's clock only.
class DiscardingWriter final : public pellix_encoder::writer::SampleWriter {
public:
    pellix_core::Result<void> start(std::int64_t) override { return {}; }
    void append(pellix_core::domain::TrackKind, const pellix_sample&, std::int64_t) override { }
    pellix_core::Result<pellix_encoder::writer::WrittenTracks> finish(std::int64_t) override
    {
        return pellix_encoder::writer::WrittenTracks{};
    }
};

// A pipeline whose session started now, so that every pointer position has a recording time.
std::shared_ptr<CapturePipeline> started_pipeline()
{
    auto pipeline = std::make_shared<CapturePipeline>(std::make_unique<DiscardingWriter>(), nullptr);
    pipeline->handle_sample(pellix_core::domain::TrackKind::Screen,
        pellix_core::media::video_sample(pellix_core::time::time_of_ns(host_time_ns()), {}));
    return pipeline;
}

// The share of one core, in per cent, thread `tid` takes over `span`.
std::optional<double> core_percent(pid_t tid)
{
    const auto before = pellix_testing::thread_run_time_ns(tid);
    const std::int64_t start = host_time_ns();
    std::this_thread::sleep_for(span);
    const auto after = pellix_testing::thread_run_time_ns(tid);
    const double wall = double(host_time_ns() - start);
    if (!before || !after)
        return std::nullopt;
    return double(*after - *before) / wall * 100;
}

// Moves the pointer as a device does, a few pixels every 5 ms, from one xdotool whose own cost is
// its process's.
class PointerMover {
public:
    explicit PointerMover(const std::string& display)
    {
        std::vector<std::string> moves = {"xdotool"};
        for (int step = 0; step < pointer_steps; ++step) {
            if (step % 2 == 0)
                moves.insert(moves.end(), {"mousemove_relative", "4", "2"});
            else
                moves.insert(moves.end(), {"mousemove_relative", "--", "-4", "-2"});
            moves.insert(moves.end(), {"sleep", "0.005"});
        }
        m_thread = std::thread([this, moves, display] {
            auto ran = pellix_testing::run_display_tool(moves, display, 30s);
            if (!ran)
                m_error = ran.error();
        });
        std::this_thread::sleep_for(settle);
    }
    PointerMover(const PointerMover&) = delete;
    PointerMover& operator=(const PointerMover&) = delete;
    ~PointerMover() { finish(); }

    // Waits for the moves to end; the error says why they did not run.
    std::optional<std::string> finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    std::thread m_thread;
    std::optional<std::string> m_error;
};

// The floor of a sampling round in a loop of its own: a round trip for the pointer and a wake-up,
// 120 times a second, whatever the pointer does.
class PeerLoop {
public:
    static std::optional<std::unique_ptr<PeerLoop>> start()
    {
        auto connection = pellix_platform::x11::Connection::open();
        if (!connection)
            return std::nullopt;
        return std::unique_ptr<PeerLoop>(new PeerLoop(std::move(*connection)));
    }
    PeerLoop(const PeerLoop&) = delete;
    PeerLoop& operator=(const PeerLoop&) = delete;
    ~PeerLoop()
    {
        m_stop = true;
        m_thread.join();
    }

    // Whether every round had its answer.
    bool answered() const { return !m_failed; }

private:
    explicit PeerLoop(pellix_platform::x11::Connection connection)
        : m_connection(std::move(connection))
        , m_thread([this] { run(); })
    {
    }

    void run()
    {
        pthread_setname_np(pthread_self(), std::string(peer_thread).c_str());
        xcb_connection_t* raw = m_connection.raw();
        std::int64_t deadline = host_time_ns();
        while (!m_stop.load(std::memory_order_relaxed)) {
            auto pointer = pellix_platform::x11::wait_reply(
                raw, xcb_query_pointer(raw, m_connection.root()), xcb_query_pointer_reply, "xcb_query_pointer");
            if (!pointer)
                m_failed = true;
            const std::int64_t now = host_time_ns();
            deadline += peer_period_ns;
            if (deadline < now)
                deadline = now + peer_period_ns;
            const timespec until{
                static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
        }
    }

    pellix_platform::x11::Connection m_connection;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_failed = false;
    std::thread m_thread;
};

struct Round {
    double still = 0;
    double moving = 0;
    std::size_t lines = 0;
};

std::size_t line_count(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

std::optional<Round> sampler_round(const std::string& display, const std::filesystem::path& file)
{
    using namespace pellix_capture::telemetry;
    // A kind answered at once: the media module's own cost is not the sampler's.
    auto sampler =
        start_cursor_sampler(file, CursorRect{0, 0, screen_width, screen_height}, started_pipeline(), [] { return 0; });
    if (!sampler) {
        std::fprintf(stderr, "cannot start the sampler: %s\n", sampler.error().display().c_str());
        return std::nullopt;
    }
    const auto tid = pellix_testing::thread_named(sampler_thread);
    if (!tid) {
        std::fprintf(stderr, "no thread named %s\n", std::string(sampler_thread).c_str());
        return std::nullopt;
    }
    std::this_thread::sleep_for(settle);
    Round round;
    const auto still = core_percent(*tid);
    PointerMover mover(display);
    const auto moving = core_percent(*tid);
    if (auto failed = mover.finish()) {
        std::fprintf(stderr, "cannot move the pointer: %s\n", failed->c_str());
        return std::nullopt;
    }
    sampler->stop();
    if (!still || !moving)
        return std::nullopt;
    return Round{*still, *moving, line_count(file)};
}

std::optional<Round> peer_round(const std::string& display)
{
    auto peer = PeerLoop::start();
    if (!peer) {
        std::fprintf(stderr, "the peer cannot connect to %s\n", display.c_str());
        return std::nullopt;
    }
    const auto tid = pellix_testing::thread_named(peer_thread);
    if (!tid)
        return std::nullopt;
    std::this_thread::sleep_for(settle);
    const auto still = core_percent(*tid);
    PointerMover mover(display);
    const auto moving = core_percent(*tid);
    if (auto failed = mover.finish()) {
        std::fprintf(stderr, "cannot move the pointer: %s\n", failed->c_str());
        return std::nullopt;
    }
    if (!still || !moving || !(*peer)->answered())
        return std::nullopt;
    return Round{*still, *moving, 0};
}

// The median, and the lowest and highest, of `values`.
std::string summary(std::vector<double> values, const char* format)
{
    std::sort(values.begin(), values.end());
    return fmt::format(fmt::runtime(format), values[values.size() / 2], values.front(), values.back());
}

} // namespace

int main()
{
    auto display = pellix_testing::PrivateDisplay::start();
    if (!display) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 1;
    }
    pellix_testing::ScopedEnvironment environment("DISPLAY", display->name());
    const pellix_testing::ScratchFolder folder;

    std::vector<double> sampler_still, sampler_moving, peer_still, peer_moving, lines;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        const auto sampler = sampler_round(display->name(), folder / fmt::format("cursor-{}.jsonl", repetition));
        const auto peer = peer_round(display->name());
        if (!sampler || !peer)
            return 1;
        sampler_still.push_back(sampler->still);
        sampler_moving.push_back(sampler->moving);
        lines.push_back(double(sampler->lines));
        peer_still.push_back(peer->still);
        peer_moving.push_back(peer->moving);
        std::printf(
            "round %d: pellix-cursor still %.3f %%, moving %.3f %%, %zu lines; peer still %.3f %%, moving %.3f %%\n",
            repetition + 1, sampler->still, sampler->moving, sampler->lines, peer->still, peer->moving);
    }

    const char* percent = "{:7.3f} % ({:.3f} to {:.3f})";
    std::printf("\nshare of one core, %d rounds of %lld s per phase, median (range)\n", repetitions,
        static_cast<long long>(span.count()));
    std::printf("%-8s %-30s %s\n", "pointer", "pellix-cursor", "peer: query + wake-up at 120 Hz");
    std::printf(
        "%-8s %-30s %s\n", "still", summary(sampler_still, percent).c_str(), summary(peer_still, percent).c_str());
    std::printf(
        "%-8s %-30s %s\n", "moving", summary(sampler_moving, percent).c_str(), summary(peer_moving, percent).c_str());
    std::printf("lines the sampler wrote in a round, for %d pointer steps: %s\n", pointer_steps,
        summary(lines, "{:.0f} ({:.0f} to {:.0f})").c_str());
    return 0;
}
