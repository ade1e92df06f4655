#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/telemetry/cursor_sampler.hpp"
#include "pellix_capture/telemetry/telemetry_reader.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/display_tool.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/thread_stats.hpp"
#include "pellix_testing/test_window.hpp"
#include "telemetry/started_pipeline.hpp"

namespace pellix_capture::telemetry {
namespace {

using namespace std::chrono_literals;
using pellix_core::time::host_time_ns;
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

// A pointer that moves faster than the sampling period is still sampled once a period: each
// input event must not end a wait and make a round, and a line, of its own.
TEST_F(SamplerTest, AFastPointerIsSampledAtTheSamplingRate)
{
    xdotool({"mousemove", "100", "100"});
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, [] { return 0; });
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(300ms);

    // A pixel a step, each step a change above the threshold, about 500 steps a second.
    std::vector<std::string> steps;
    for (int step = 0; step < 800; ++step)
        steps.insert(steps.end(), {"mousemove_relative", "1", "0", "sleep", "0.002"});
    xdotool(std::move(steps));
    EXPECT_TRUE(sampler->stop());

    const auto events = recorded();
    ASSERT_GE(events.size(), 20u) << "the moves were sampled";
    const double seconds = double(events.back().t - events[1].t) / 1000.0;
    ASSERT_GT(seconds, 0.5) << "the moves took a while";
    // One line a period at most: 120 a second, and a margin for the times' whole milliseconds.
    EXPECT_LE(double(events.size() - 2) / seconds, 126.0) << events.size() << " lines in " << seconds << " s";
}

// ---- resting while nothing moves --------------------------------------------------------------

// A still pointer leaves the sampler waiting for input, woken by its 100 ms refresh alone: ten
// times a second it waits for the refresh and then for the answer of its one round trip, twenty
// waits in all. A loop that slept through its 8 ms period instead would wait 120 times a second
// or more, and one that spins would never wait. A busy machine delays the wake-ups but adds none,
// so it cannot push the count over the bound.
TEST_F(SamplerTest, AStillPointerLetsTheSamplerRest)
{
    auto pipeline = pipeline_started_at(host_time_ns());
    auto sampler = start_cursor_sampler(cursor_path(), whole_screen, pipeline, [] { return 0; });
    ASSERT_TRUE(sampler) << sampler.error().display();
    std::this_thread::sleep_for(300ms);

    const auto thread = pellix_testing::thread_named("pellix-cursor");
    ASSERT_TRUE(thread) << "no thread named pellix-cursor";
    const auto before = pellix_testing::thread_waits(*thread);
    const std::int64_t start = host_time_ns();
    std::this_thread::sleep_for(3s);
    const auto after = pellix_testing::thread_waits(*thread);
    const double seconds = double(host_time_ns() - start) / 1e9;
    ASSERT_TRUE(before && after) << "the sampler's thread ended";
    const double per_second = double(*after - *before) / seconds;
    EXPECT_LE(per_second, 40.0) << *after - *before << " waits in " << seconds << " s";
    // A spinning loop never waits; the sampler still looks every 100 ms, for a pointer warped
    // without input.
    EXPECT_GE(*after - *before, 3u);
    EXPECT_TRUE(sampler->stop());
}

} // namespace
} // namespace pellix_capture::telemetry
