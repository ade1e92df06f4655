/*
 * Runs two sample producers, a clock reader and a pausing main thread against one CapturePipeline
 * at once, then checks that all of them saw the same pauses. Every host time comes from one shared
 * atomic clock, and the test keeps its own list of pause intervals to work out what should have
 * been written. Each vector is filled by one thread and read after the inner block has joined the
 * threads, so none needs a lock. The checks go by timestamps, not by the order in which calls
 * reached the pipeline.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pipeline/recording_writer.hpp"

namespace pellix_capture::pipeline {
namespace {

using namespace std::chrono_literals;
using testing::Appended;
using testing::RecordingWriter;
using testing::WriterLog;

constexpr int samples_per_thread = 20000;
constexpr std::int64_t tick_ns = 1'000'000;

// A host clock shared by every thread of the test: each reading is a new instant, one tick after
// the one before, so that the order of readings is the order of host times.
class TickingClock {
public:
    // fetch_add gives the value before the addition, so the first reading is 1'000'000'000 and the
    // second 1'001'000'000.
    std::int64_t read() { return m_next.fetch_add(tick_ns); }

private:
    std::atomic<std::int64_t> m_next = 1'000'000'000;
};

// Half-open: a sample stamped exactly at end is already outside the pause and is shifted by its
// full length.
struct Interval {
    std::int64_t start;
    std::int64_t end;
};

bool inside(const std::vector<Interval>& pauses, std::int64_t time)
{
    return std::ranges::any_of(
        pauses, [time](const Interval& pause) { return pause.start <= time && time < pause.end; });
}

// An interval counts once it has ended, whatever the order of the list: with pauses 10 to 20 and
// 30 to 35, time 32 gives 10 and time 40 gives 15.
std::int64_t offset_at(const std::vector<Interval>& pauses, std::int64_t time)
{
    std::int64_t offset = 0;
    for (const Interval& pause : pauses) {
        if (pause.end <= time)
            offset += pause.end - pause.start;
    }
    return offset;
}

pellix_sample sample_at(std::int64_t time)
{
    return pellix_core::media::video_sample(pellix_core::time::time_of_ns(time), {});
}

// Every written sample must lie outside the pauses and carry exactly the paused time before it.
void expect_consistent(const std::vector<Appended>& appended, const std::vector<Interval>& pauses)
{
    for (const Appended& sample : appended) {
        ASSERT_FALSE(inside(pauses, sample.pts.value)) << "written at " << sample.pts.value;
        ASSERT_EQ(sample.offset_ns, offset_at(pauses, sample.pts.value)) << "written at " << sample.pts.value;
    }
}

TEST(CapturePipelineConcurrency, SamplesClockReadingsAndPausesFromSeveralThreadsAgree)
{
    auto screen_log = std::make_shared<WriterLog>();
    auto camera_log = std::make_shared<WriterLog>();
    auto pipeline = std::make_shared<CapturePipeline>(
        std::make_unique<RecordingWriter>(screen_log), std::make_unique<RecordingWriter>(camera_log));
    TickingClock clock;
    // Camera times are not kept, so the camera's log is checked for consistent offsets but not for
    // a full count.
    std::vector<std::int64_t> sent_to_screen_writer[2];
    std::vector<std::pair<std::int64_t, std::optional<std::uint32_t>>> readings;
    std::vector<Interval> pauses;
    std::atomic<int> samplers_running = 2;

    {
        // The screen stream's frames with the camera's, and the audio server's buffers, as on Linux
        // where the two producers are serialised only by the pipeline lock.
        std::jthread frames([&] {
            for (int index = 0; index < samples_per_thread; ++index) {
                // The time is drawn before handle_sample is called, so a pause can begin in
                // between; the sample must still be written, as its stamp precedes the pause.
                std::int64_t time = clock.read();
                sent_to_screen_writer[0].push_back(time);
                pipeline->handle_sample(TrackKind::Screen, sample_at(time));
                pipeline->handle_camera_sample(sample_at(clock.read()));
            }
            --samplers_running;
        });
        std::jthread audio([&] {
            for (int index = 0; index < samples_per_thread; ++index) {
                std::int64_t time = clock.read();
                sent_to_screen_writer[1].push_back(time);
                pipeline->handle_sample(
                    index % 2 == 0 ? TrackKind::SystemAudio : TrackKind::Microphone, sample_at(time));
            }
            --samplers_running;
        });
        std::jthread cursor([&] {
            while (samplers_running > 0) {
                std::int64_t time = clock.read();
                readings.emplace_back(time, pipeline->clock_ms(time));
            }
        });
        // Reading the clock under the lock makes the recorded pauses exactly the pipeline's.
        while (samplers_running > 0) {
            std::int64_t start = 0;
            {
                // The lock is let go before each sleep so that samples can arrive both during the
                // pause and after it.
                CapturePipeline::Locked state = pipeline->lock();
                start = clock.read();
                state.pause(start);
            }
            std::this_thread::sleep_for(200us);
            {
                CapturePipeline::Locked state = pipeline->lock();
                std::int64_t end = clock.read();
                state.resume(end);
                pauses.push_back({start, end});
            }
            std::this_thread::sleep_for(300us);
        }
    }
    pipeline->lock().stop_intake();

    ASSERT_FALSE(pauses.empty());
    ASSERT_EQ(screen_log->starts.size(), 1u);
    std::size_t expected_written = 0;
    for (const auto& sent : sent_to_screen_writer)
        expected_written += std::ranges::count_if(sent, [&](std::int64_t time) { return !inside(pauses, time); });
    EXPECT_EQ(screen_log->appended.size(), expected_written);
    expect_consistent(screen_log->appended, pauses);
    expect_consistent(camera_log->appended, pauses);
    EXPECT_FALSE(camera_log->appended.empty());

    std::int64_t session_start = screen_log->starts.front();
    EXPECT_EQ(camera_log->starts, std::vector<std::int64_t>{session_start});
    std::size_t answered = 0;
    for (const auto& [time, milliseconds] : readings) {
        if (inside(pauses, time)) {
            ASSERT_EQ(milliseconds, std::nullopt) << "read at " << time;
            continue;
        }
        if (!milliseconds)
            continue; // read before the first sample was accepted
        ++answered;
        // The session start already has earlier pauses taken out, so subtracting every ended pause
        // is right even for one before the first sample. A reading drawn before the session began
        // but asked for after it would be negative and counts as 0. With a start of 1'000'000'000,
        // a pause of 20'000'000 and a reading at 1'050'000'000, the clock must say 30.
        std::int64_t recorded = std::max<std::int64_t>(time - session_start - offset_at(pauses, time), 0);
        ASSERT_EQ(*milliseconds, recorded / 1'000'000) << "read at " << time;
    }
    EXPECT_GT(answered, 0u);
}

} // namespace
} // namespace pellix_capture::pipeline
