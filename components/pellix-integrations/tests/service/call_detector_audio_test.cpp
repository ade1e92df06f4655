#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pellix_core/log/log.hpp"
#include "pellix_integrations/service/call_monitor.hpp"
#include "pellix_platform/pulse/record_stream.hpp"
#include "pellix_platform/pulse/server_info.hpp"
#include "pellix_platform/pulse/source_output_watch.hpp"
#include "pellix_platform/pulse/stream_list.hpp"
#include "pellix_testing/foreign_process.hpp"
#include "pellix_testing/thread_stats.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_integrations::service {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pellix_core::events::AppEvent;
namespace app_event = pellix_core::events::app_event;
namespace pulse = pellix_platform::pulse;
namespace pulse_testing = pellix_platform::pulse::testing;

// A recorder in a process that is not ours, as another application's would be.
pellix_testing::ForeignProcess foreign_recorder(const std::vector<std::string>& arguments, const std::string& properties)
{
    return pellix_testing::ForeignProcess(arguments, {"PULSE_PROP=" + properties});
}

// A recording stream of this very process that claims to be a call app.
struct OwnRecorder {
    std::unique_ptr<pulse::Connection> connection;
    std::unique_ptr<pulse::RecordStream> stream;

    explicit OwnRecorder(const std::string& source)
    {
        pulse_testing::ScopedEnvironment claim("PULSE_PROP", "application.process.binary=discord");
        auto connected = pulse::Connection::connect("Discord", 5s);
        if (!connected)
            return;
        connection = std::move(*connected);
        auto opened = pulse::RecordStream::open(
            *connection, {source, std::nullopt}, 1, "call", [](const pulse::RecordedChunk&) {}, [](std::string) {},
            Clock::now() + 5s);
        if (opened)
            stream = std::move(*opened);
    }
    ~OwnRecorder()
    {
        stream.reset();
        connection.reset();
    }
};

struct ServerSources {
    std::string microphone;
    std::string monitor;
};

ServerSources server_sources()
{
    auto connection = pulse::Connection::connect("pellix-test-probe", 5s);
    if (!connection)
        return {};
    const auto info = pulse::server_info(**connection, Clock::now() + 5s);
    if (!info)
        return {};
    const auto monitor = pulse::monitor_source_of_sink(**connection, info->default_sink, Clock::now() + 5s);
    return {info->default_source, monitor ? *monitor : std::string()};
}

// The binaries of the recorders the server lists now.
std::vector<std::string> recording_binaries()
{
    auto connection = pulse::Connection::connect("pellix-test-probe", 5s);
    if (!connection)
        return {};
    const auto outputs = pulse::source_outputs(**connection, Clock::now() + 5s);
    std::vector<std::string> binaries;
    for (const pulse::SourceOutput& output : outputs ? *outputs : std::vector<pulse::SourceOutput>{})
        binaries.push_back(output.owner.properties.process_binary);
    std::ranges::sort(binaries);
    return binaries;
}

std::optional<AppEvent> next_event(pellix_core::events::EventReceiver& receiver, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms)
            return std::nullopt;
        auto received = receiver.receive_for(left);
        if (auto* event = std::get_if<AppEvent>(&received))
            return std::move(*event);
        if (!std::holds_alternative<pellix_core::events::Lagged>(received))
            return std::nullopt;
    }
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// With the real server and the real one-second polls: a client that poses as Zoom is reported
// about two seconds after it starts and ended about three to four after it stops; recorders of
// what a sink plays and recorders of our own, posing as other call apps all along, never are.
TEST(CallDetectorAudioTest, ReportsAnotherAppsCallAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(pulse_testing::require_audio_server());
    const ServerSources sources = server_sources();
    ASSERT_FALSE(sources.microphone.empty());
    ASSERT_FALSE(sources.monitor.empty());

    auto events = pellix_core::events::EventSender::create();
    auto receiver = events.subscribe();
    auto monitor = std::make_shared<CallMonitor>();
    auto detector = CallDetector::start(monitor, audio_server_call_source(), events);
    ASSERT_TRUE(detector.has_value()) << detector.error().display();

    auto monitor_recorder = foreign_recorder(
        {"parec", "--client-name=Slack", "--device=" + sources.monitor}, "application.process.binary=slack");
    pulse_testing::ChildProcess child_recorder({"parec", "--client-name=Signal", "--raw", "/dev/null"},
        {"PULSE_PROP=application.process.binary=signal-desktop"});
    OwnRecorder own_recorder(sources.microphone);
    ASSERT_GT(monitor_recorder.pid(), 0);
    ASSERT_GT(child_recorder.pid(), 0);
    ASSERT_NE(own_recorder.stream, nullptr);

    // Their streams woke the detector early once; the next new stream may do it again only after
    // a regular poll.
    std::this_thread::sleep_for(1200ms);
    const auto started = Clock::now();
    auto zoom = foreign_recorder({"parec", "--client-name=Zoom"}, "application.process.binary=zoom");
    ASSERT_GT(zoom.pid(), 0);

    const auto detected = next_event(receiver, started + 6s);
    ASSERT_TRUE(detected.has_value()) << "no call detected";
    const double detected_after = seconds(Clock::now() - started);
    EXPECT_EQ(*detected, AppEvent(app_event::CallDetected{"Zoom", "us.zoom.xos"}));
    // Three polls, one second apart, the first as soon as the stream appeared (else up to a
    // second later).
    EXPECT_GE(detected_after, 1.9);
    EXPECT_LE(detected_after, 3.5);
    EXPECT_EQ(monitor->active_calls(), (std::vector{CallApp{"Zoom", "us.zoom.xos"}}));
    // Every recorder really recorded while the detector watched.
    EXPECT_EQ(recording_binaries(), (std::vector<std::string>{"discord", "signal-desktop", "slack", "zoom"}));

    std::this_thread::sleep_until(started + 6s);
    EXPECT_EQ(monitor->active_calls(), (std::vector{CallApp{"Zoom", "us.zoom.xos"}}));
    zoom.stop();
    const auto stopped = Clock::now();
    const auto ended = next_event(receiver, stopped + 7s);
    ASSERT_TRUE(ended.has_value()) << "the call did not end";
    const double ended_after = seconds(Clock::now() - stopped);
    EXPECT_EQ(*ended, AppEvent(app_event::CallEnded{"Zoom", "us.zoom.xos"}));
    // The fourth poll without the stream.
    EXPECT_GE(ended_after, 2.9);
    EXPECT_LE(ended_after, 5.0);
    EXPECT_TRUE(monitor->active_calls().empty());

    // The other recorders, call apps to look at, went on for more than ten polls unreported.
    EXPECT_EQ(next_event(receiver, Clock::now() + 1500ms), std::nullopt);
    std::printf("call detected after %.2f s, ended %.2f s after the recorder stopped\n", detected_after, ended_after);
}

// The subscription that lets a new recorder be seen before the next poll's turn.
TEST(CallDetectorAudioTest, WatchTellsOfRecordersAsTheyComeAndGo)
{
    ASSERT_NO_FATAL_FAILURE(pulse_testing::require_audio_server());
    auto connection = pulse::Connection::connect("pellix-test-watch", 5s);
    ASSERT_TRUE(connection.has_value()) << connection.error().display();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<pulse::SourceOutputChange> changes;
    auto watch = pulse::SourceOutputWatch::start(
        **connection,
        [&](pulse::SourceOutputChange change, std::uint32_t) {
            std::lock_guard lock(mutex);
            changes.push_back(change);
            changed.notify_all();
        },
        Clock::now() + 5s);
    ASSERT_TRUE(watch.has_value()) << watch.error().display();
    const auto wait_for = [&](pulse::SourceOutputChange change) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 2s, [&] { return std::ranges::find(changes, change) != changes.end(); });
    };

    pulse_testing::ChildProcess recorder({"parec", "--raw", "/dev/null"}, {});
    EXPECT_TRUE(wait_for(pulse::SourceOutputChange::Added));
    recorder.stop();
    EXPECT_TRUE(wait_for(pulse::SourceOutputChange::Removed));
    // Gone with the watch: a later recorder calls nothing.
    watch->reset();
    const auto seen = [&] {
        std::lock_guard lock(mutex);
        return changes.size();
    }();
    pulse_testing::ChildProcess later({"parec", "--raw", "/dev/null"}, {});
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(mutex);
    EXPECT_EQ(changes.size(), seen);
}

// A server that goes away is warned about once; the source connects again to the one that
// answers next.
TEST(CallDetectorAudioTest, ConnectsAgainAfterTheServerWentAway)
{
    ASSERT_NO_FATAL_FAILURE(pulse_testing::require_audio_server());
    auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    pellix_core::log::ScopedSink scoped(sink);
    const auto messages = [&] {
        std::vector<std::string> out;
        for (const auto& record : sink->records()) {
            if (record.target == "pellix_integrations::service")
                out.push_back(record.message);
        }
        return out;
    };
    auto first = std::make_unique<pulse_testing::PrivateAudioServer>();
    ASSERT_FALSE(first->address().empty());
    std::optional<pulse_testing::ScopedEnvironment> server;
    server.emplace("PULSE_SERVER", first->address());
    const auto source = audio_server_call_source();
    CallPoller poller(std::make_shared<CallMonitor>(), *source, pellix_core::events::EventSender::create());
    poller.poll();
    EXPECT_TRUE(messages().empty());

    first->stop();
    poller.poll();
    poller.poll();
    EXPECT_EQ(messages(), (std::vector<std::string>{"call detection unavailable"}));

    pulse_testing::PrivateAudioServer second;
    ASSERT_FALSE(second.address().empty());
    server.reset();
    server.emplace("PULSE_SERVER", second.address());
    poller.poll();
    EXPECT_TRUE(source->audio_processes().has_value()) << "connected again to the server that answers";
    second.stop();
    poller.poll();
    // Warned about once in the detector's run, however often the server comes and goes.
    EXPECT_EQ(messages(), (std::vector<std::string>{"call detection unavailable"}));
}

// The detector runs for the life of the application: with nothing recording, its thread and its
// audio connection's must sleep between the one-second polls, not tick or poll again at once. A
// poll wakes them a handful of times (the wait's end, the request, the answer): about 8 a second
// in all, where polls 10 ms apart give some 700 and polls without a rest more still. Counted, not
// timed, so a busy machine cannot push it over. What it costs in CPU time is measured in
// bench/call_detector_bench.cpp.
TEST(CallDetectorAudioTest, RestsBetweenPollsWhileIdle)
{
    ASSERT_NO_FATAL_FAILURE(pulse_testing::require_audio_server());
    const std::vector<pid_t> before = pellix_testing::own_threads();
    auto detector = CallDetector::start(
        std::make_shared<CallMonitor>(), audio_server_call_source(), pellix_core::events::EventSender::create());
    ASSERT_TRUE(detector.has_value());
    // The first poll connects to the server, which starts the connection's thread.
    std::this_thread::sleep_for(1500ms);
    std::vector<pid_t> added;
    std::ranges::set_difference(pellix_testing::own_threads(), before, std::back_inserter(added));
    ASSERT_GE(added.size(), 2u) << "the detector's thread and the connection's";

    const auto total = [&] {
        std::int64_t switches = 0;
        for (pid_t thread : added)
            switches += pellix_testing::thread_waits(thread).value_or(0);
        return switches;
    };
    const std::int64_t start = total();
    const auto wall_start = Clock::now();
    std::this_thread::sleep_for(4s);
    const double per_second = static_cast<double>(total() - start) / seconds(Clock::now() - wall_start);
    std::printf("idle call detector: %.1f wake-ups a second\n", per_second);
    EXPECT_LE(per_second, 40.0);
}

} // namespace
} // namespace pellix_integrations::service
