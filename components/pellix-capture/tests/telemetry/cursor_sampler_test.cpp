#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/telemetry/cursor_sampler.hpp"
#include "pellix_capture/telemetry/telemetry_reader.hpp"
#include "pellix_encoder/media/host_clock.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"
#include "telemetry/started_pipeline.hpp"

namespace pellix_capture::telemetry {
namespace {

using namespace std::chrono_literals;
using pellix_encoder::media::host_time_ns;
using pellix_testing::PrivateDisplay;
using pellix_testing::ScopedEnvironment;
using pellix_testing::ScratchFolder;
using testing::clock_now;
using testing::ns_per_ms;
using testing::pipeline_started_at;

// The private server's screen.
constexpr double screen_width = 1280;
constexpr double screen_height = 720;
const CursorTarget whole_screen = CursorRect{0, 0, screen_width, screen_height};

constexpr std::int32_t ibeam_index = 1;

// A sampler on a server of the test's own, whose pointer no other test moves; the sampler's
// connection finds the server through DISPLAY.
class SamplerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pellix_testing::require_display();
        auto display = PrivateDisplay::start();
        ASSERT_TRUE(display) << display.error();
        m_display.emplace(std::move(*display));
        m_environment.emplace("DISPLAY", m_display->name());
    }

    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        auto ran = pellix_testing::run_display_tool(std::move(arguments), m_display->name());
        ASSERT_TRUE(ran) << ran.error();
    }

    std::filesystem::path cursor_path() const { return m_folder / cursor_file_name; }

    std::vector<CursorEvent> recorded() const
    {
        auto events = read_cursor_events(cursor_path());
        EXPECT_TRUE(events) << events.error().display();
        return events.value_or(std::vector<CursorEvent>{});
    }

    ScratchFolder m_folder;
    std::optional<PrivateDisplay> m_display;
    std::optional<ScopedEnvironment> m_environment;
};

void expect_at(const CursorEvent& event, double x, double y, bool button)
{
    EXPECT_NEAR(event.x, x, 0.000005);
    EXPECT_NEAR(event.y, y, 0.000005);
    EXPECT_EQ(event.button, button);
}

void expect_times_in_order(const std::vector<CursorEvent>& events, std::uint32_t latest)
{
    for (std::size_t index = 1; index < events.size(); ++index)
        EXPECT_LE(events[index - 1].t, events[index].t) << index;
    if (!events.empty()) {
        EXPECT_LE(events.back().t, latest);
    }
}

TEST_F(SamplerTest, WritesWherePointerAndButtonAreOnTheDisplay)
{
    xdotool({"mousemove", "128", "72"});
    auto pipeline = pipeline_started_at(host_time_ns() - 2'000 * ns_per_ms);
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, [] { return ibeam_index; });
    ASSERT_TRUE(sampler) << sampler.error().display();

    std::this_thread::sleep_for(1s);
    xdotool({"mousemove", "640", "360"});
    std::this_thread::sleep_for(100ms);
    // A press held longer than a sampling period, so that no round can miss it.
    xdotool({"mousedown", "1", "sleep", "0.1", "mouseup", "1"});
    std::this_thread::sleep_for(3s);
    const std::uint32_t latest = clock_now(*pipeline);
    EXPECT_TRUE(sampler->stop());

    const auto events = recorded();
    // A still pointer writes nothing: a line for the start, the move, the press and the release.
    ASSERT_EQ(events.size(), 4u) << pellix_testing::file_content(cursor_path());
    expect_at(events[0], 0.1, 0.1, false);
    expect_at(events[1], 0.5, 0.5, false);
    expect_at(events[2], 0.5, 0.5, true);
    expect_at(events[3], 0.5, 0.5, false);
    for (const CursorEvent& event : events)
        EXPECT_EQ(event.kind, CursorKind::IBeam);
    EXPECT_GE(events[0].t, 2'000u);
    EXPECT_LT(events[0].t, 2'500u);
    EXPECT_GE(events[3].t - events[2].t, 80u);
    expect_times_in_order(events, latest);
    EXPECT_TRUE(sampler->stop());
}

TEST_F(SamplerTest, APauseLeavesAGapThatTheTimesSkip)
{
    xdotool({"mousemove", "0", "0"});
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, {});
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(300ms);

    const std::int64_t pause_start = host_time_ns();
    const std::uint32_t at_pause = *pipeline->clock_ms(pause_start);
    pipeline->lock().pause(pause_start);
    // Input as a device gives it, not a warp: the sampler hears of it at once.
    xdotool({"mousemove_relative", "320", "180"});
    std::this_thread::sleep_for(500ms);
    pipeline->lock().resume(host_time_ns());
    std::this_thread::sleep_for(300ms);
    xdotool({"mousemove", "960", "540"});
    std::this_thread::sleep_for(300ms);
    const std::uint32_t latest = clock_now(*pipeline);
    EXPECT_TRUE(sampler->stop());

    const auto events = recorded();
    ASSERT_EQ(events.size(), 3u) << pellix_testing::file_content(cursor_path());
    expect_at(events[0], 0, 0, false);
    EXPECT_LT(events[0].t, at_pause);
    // The move made while paused is written once the clock runs again, from where it stopped.
    expect_at(events[1], 0.25, 0.25, false);
    EXPECT_GE(events[1].t, at_pause);
    EXPECT_LT(events[1].t, at_pause + 100);
    expect_at(events[2], 0.75, 0.75, false);
    EXPECT_GE(events[2].t, at_pause + 250);
    expect_times_in_order(events, latest);
    // No line carries a kind before one is known.
    for (const CursorEvent& event : events)
        EXPECT_EQ(event.kind, CursorKind::Arrow);
}

TEST_F(SamplerTest, NothingBeforeTheSessionStarts)
{
    auto pipeline = testing::pipeline_without_session();
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, {});
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(sampler->stop());
    EXPECT_EQ(pellix_testing::file_content(cursor_path()), "");
}

TEST_F(SamplerTest, AWindowTargetFollowsTheWindowAndKeepsItsLastBounds)
{
    auto window = pellix_testing::TestWindow::start(400, 200, "telemetry target");
    ASSERT_TRUE(window) << window.error();
    const std::string id = std::to_string(window->id());
    xdotool({"windowmove", id, "100", "100"});
    xdotool({"mousemove", "300", "200"});
    std::this_thread::sleep_for(200ms);

    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), CursorWindow{window->id()}, pipeline, {});
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(300ms);
    // The pointer stays; the window moves left under it by half its width.
    xdotool({"windowmove", id, "-100", "100"});
    std::this_thread::sleep_for(400ms);
    window->close();
    std::this_thread::sleep_for(300ms);
    // Measured against the closed window's last bounds.
    xdotool({"mousemove", "0", "150"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sampler->stop());

    const auto events = recorded();
    ASSERT_EQ(events.size(), 3u) << pellix_testing::file_content(cursor_path());
    expect_at(events[0], 0.5, 0.5, false);
    expect_at(events[1], 1.0, 0.5, false);
    expect_at(events[2], 0.25, 0.25, false);
}

TEST_F(SamplerTest, AWindowNeverFoundGivesNoLines)
{
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), CursorWindow{0x1fffffff}, pipeline, {});
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(sampler->stop());
    EXPECT_EQ(pellix_testing::file_content(cursor_path()), "");
}

TEST_F(SamplerTest, AFileThatTakesNoLineMeansNoCursorData)
{
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler("/dev/full", whole_screen, pipeline, {});
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(100ms);
    xdotool({"mousemove", "10", "10"});
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(sampler->stop());
}

TEST(CursorSamplerStart, FailsWithoutAnXServerAndLeavesNoFile)
{
    ScratchFolder folder;
    ScopedEnvironment display("DISPLAY", pellix_testing::absent_display);
    auto sampler =
        start_cursor_sampler(folder / cursor_file_name, whole_screen, testing::pipeline_without_session(), {});
    ASSERT_FALSE(sampler);
    EXPECT_EQ(sampler.error().kind(), pellix_core::ErrorKind::Platform);
    EXPECT_FALSE(std::filesystem::exists(folder / cursor_file_name));
}

TEST_F(SamplerTest, ACreateErrorIsAnIoError)
{
    auto sampler = start_cursor_sampler(
        m_folder / "missing" / cursor_file_name, whole_screen, testing::pipeline_without_session(), {});
    ASSERT_FALSE(sampler);
    EXPECT_EQ(sampler.error().kind(), pellix_core::ErrorKind::Io);
}

// ---- the cost of sampling ---------------------------------------------------------------------

// Nanoseconds the thread named `name` of this process has run, from the scheduler's statistics.
std::optional<std::uint64_t> thread_cpu_ns(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::uint64_t on_cpu = 0;
        if (std::ifstream(task.path() / "schedstat") >> on_cpu)
            return on_cpu;
    }
    return std::nullopt;
}

TEST_F(SamplerTest, AStillPointerCostsUnderOnePercentOfACore)
{
    // A kind query answered at once: the module's own cost is not the sampler's.
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, [] { return 0; });
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(200ms);

    auto measure = [&](std::chrono::seconds span) {
        const auto before = thread_cpu_ns("pellix-cursor");
        const std::int64_t start = host_time_ns();
        std::this_thread::sleep_for(span);
        const auto after = thread_cpu_ns("pellix-cursor");
        const double wall = double(host_time_ns() - start);
        EXPECT_TRUE(before && after) << "no thread named pellix-cursor";
        return before && after ? double(*after - *before) / wall : 1.0;
    };
    const double still = measure(5s);
    std::printf("cursor sampler, pointer still: %.3f%% of one core\n", still * 100);
    EXPECT_LT(still, 0.01);

    // The pointer moving all the time as a device moves it, a step every 5 ms, from one xdotool
    // whose own cost is its process's, not the sampler's.
    std::vector<std::string> moves = {"xdotool"};
    for (int step = 0; step < 1000; ++step) {
        if (step % 2 == 0)
            moves.insert(moves.end(), {"mousemove_relative", "4", "2"});
        else
            moves.insert(moves.end(), {"mousemove_relative", "--", "-4", "-2"});
        moves.insert(moves.end(), {"sleep", "0.005"});
    }
    std::thread mover([&] { (void)pellix_testing::run_display_tool(moves, m_display->name()); });
    std::this_thread::sleep_for(200ms);
    const double moved = measure(5s);
    mover.join();
    std::printf("cursor sampler, pointer moving: %.3f%% of one core, %zu lines\n", moved * 100, recorded().size());
    // Each round then costs a request, its answer and a wake-up, which on a virtual machine with
    // slow system calls is 0.7% of a core for a bare loop of just those, and over 2% when the host
    // is busy. The bound catches a sampler that spins, not that variation.
    EXPECT_LT(moved, 0.10);
    EXPECT_TRUE(sampler->stop());
}

} // namespace
} // namespace pellix_capture::telemetry
