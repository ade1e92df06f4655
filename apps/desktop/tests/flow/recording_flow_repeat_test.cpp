// Many short recordings in a row in one process, through the flow with every real part: each must
// give back what it took. A thread, descriptor or X resource kept by each stop adds up over a day
// of recordings in the application, which never restarts in between.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "flow/capture_steps.hpp"
#include "flow/recording_flow.hpp"
#include "flow/test_app.hpp"
#include "pellix_testing/held_resources.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/thread_stats.hpp"

namespace pellix_desktop_lib::flow {
namespace {

using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;
using testing::first_display_id;
using testing::TestApp;
using testing::use_capture_fps;

struct Footprint {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    pellix_testing::XResources x;

    friend bool operator==(const Footprint&, const Footprint&) = default;
};

std::ostream& operator<<(std::ostream& out, const Footprint& footprint)
{
    out << footprint.threads << " threads, " << footprint.descriptors << " descriptors, " << footprint.x.clients
        << " X clients holding";
    for (const auto& [type, count] : footprint.x.by_type)
        out << " " << type << "=" << count;
    return out;
}

Footprint footprint()
{
    auto x = pellix_testing::own_x_resources();
    EXPECT_TRUE(x) << x.error();
    return {pellix_testing::own_threads().size(), pellix_testing::open_descriptors(),
        x.value_or(pellix_testing::XResources{})};
}

// The footprint once it has settled: a stop may return while a thread it ended is still on its
// way out (detached, not yet gone from /proc), so it is read again for up to a second until it
// matches `expected`; what leaked stays.
Footprint settled_footprint(const Footprint& expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    Footprint now = footprint();
    while (now != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = footprint();
    }
    return now;
}

bool saved(const std::vector<AppEvent>& events)
{
    for (const AppEvent& event : events) {
        if (std::holds_alternative<app_event::RecordingSaved>(event))
            return true;
    }
    return false;
}

// The display or a small area of it, the pointer kept apart and the shortcuts recorded so that the
// pointer sampler and the key monitor start and stop each time, and the synthetic camera in one
// recording of five.
RecordingRequest request_number(std::size_t number, std::uint32_t display_id)
{
    RecordingRequest request;
    if (number % 2 == 0)
        request.source = CaptureSource::Display{display_id};
    else
        request.source = CaptureSource::Area{display_id, 100, 100, 320, 240};
    request.hide_cursor = true;
    request.record_shortcuts = true;
    if (number % 5 == 0)
        request.camera = "pellix-test-camera";
    return request;
}

TEST(RecordingFlowRepeat, FiftyRecordingsInARowLeaveNothingBehind)
{
    constexpr std::size_t warm_up = 2;
    constexpr std::size_t measured = 50;
    ASSERT_NO_FATAL_FAILURE(pellix_testing::require_display());
    pellix_testing::ScopedEnvironment test_devices("PELLIX_TEST_DEVICES", "1");
    TestApp test;
    use_capture_fps(test, 15);
    const std::uint32_t display_id = first_display_id();

    Footprint while_recording;
    auto record = [&](std::size_t number) {
        begin_recording(test.app, request_number(number, display_id));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (number == 0)
            while_recording = footprint();
        finish_recording(test.app);
        const bool was_saved = saved(test.published());
        EXPECT_TRUE(was_saved) << "recording " << number;
        return was_saved;
    };

    // The first recordings start what lives on once started: libraries' worker threads and caches.
    for (std::size_t number = 0; number < warm_up; ++number)
        ASSERT_TRUE(record(number));
    const Footprint before = footprint();
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t number = warm_up; number < warm_up + measured; ++number)
        ASSERT_TRUE(record(number));
    const auto took = std::chrono::steady_clock::now() - started;
    const Footprint after = settled_footprint(before);

    std::cout << "while recording: " << while_recording << "\nbefore: " << before << "\nafter:  " << after << "\n"
              << measured << " recordings in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms\n";
    // Else the counting would not see what a recording holds at the X server.
    EXPECT_GT(while_recording.x.clients, before.x.clients);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.x.clients, before.x.clients);
    EXPECT_EQ(after.x.by_type, before.x.by_type);
    EXPECT_EQ(test.bundles().size(), warm_up + measured);
}

} // namespace
} // namespace pellix_desktop_lib::flow
