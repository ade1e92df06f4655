// The screen stream on real X servers: the shared test server, and servers of the tests' own for
// what no other test may see (a server that goes away).

#include "pellix_capture/stream/screen_stream.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/types.h>
#include <unistd.h>

#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_services.hpp"
#include "pellix_testing/test_window.hpp"

namespace pellix_capture::stream {
namespace {

using namespace std::chrono_literals;
using pellix_core::time::host_time_ns;
using pellix_testing::TestWindow;

struct Seen {
    std::int64_t pts_ns = 0;
    std::int64_t delivered_ns = 0;
    int width = 0;
    int height = 0;
    std::uint32_t first_pixel = 0; // B,G,R of the top-left pixel
};

// What a stream handed over: every frame's time, size and top-left pixel, and the stop notices.
struct Recorder {
    std::mutex mutex;
    std::vector<Seen> frames;
    std::vector<std::string> stops;
    std::chrono::milliseconds frame_delay{0};

    ScreenFrameFn frame_sink()
    {
        return [this](TrackKind kind, const pellix_sample& sample) {
            EXPECT_EQ(kind, TrackKind::Screen);
            EXPECT_EQ(sample.pixel_format, PELLIX_PIX_BGRA);
            EXPECT_EQ(sample.pts.timescale, 1'000'000'000);
            const std::uint8_t* pixel = sample.planes[0];
            Seen seen{sample.pts.value, host_time_ns(), sample.width, sample.height,
                std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0]};
            std::this_thread::sleep_for(frame_delay);
            std::lock_guard guard(mutex);
            frames.push_back(seen);
        };
    }
    ScreenStopFn stop_sink()
    {
        return [this](std::string text) {
            std::lock_guard guard(mutex);
            stops.push_back(std::move(text));
        };
    }
    std::size_t frame_count()
    {
        std::lock_guard guard(mutex);
        return frames.size();
    }
    std::size_t stop_count()
    {
        std::lock_guard guard(mutex);
        return stops.size();
    }
};

class ScreenStreamTest : public ::testing::Test {
protected:
    void SetUp() override { pellix_testing::require_display(); }
};

// Frames come at the asked rate, timed by the host clock when they were grabbed, at the asked
// size, and none comes once stop() has returned, even from a sink that is slow.
TEST_F(ScreenStreamTest, PacesFramesAndDeliversNoneAfterStop)
{
    Recorder recorder;
    recorder.frame_delay = 30ms;
    const std::int64_t started_ns = host_time_ns();
    auto stream = ScreenStream::start(ScreenStreamSettings{RootArea{0, 0, 64, 48}, 64, 48, 20, true},
        recorder.frame_sink(), recorder.stop_sink());
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE((*stream)->stop());
    const std::size_t at_stop = recorder.frame_count();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.frame_count(), at_stop);
    EXPECT_GE(at_stop, 12u);
    EXPECT_LE(at_stop, 22u);
    EXPECT_EQ(recorder.stop_count(), 0u);

    std::int64_t previous = started_ns;
    for (const Seen& frame : recorder.frames) {
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
        EXPECT_GT(frame.pts_ns, previous);
        EXPECT_LE(frame.pts_ns, frame.delivered_ns);
        previous = frame.pts_ns;
    }
    EXPECT_TRUE((*stream)->stop()) << "stopping again does nothing";
}

TEST_F(ScreenStreamTest, StopIsRefusedFromTheStreamsOwnCallback)
{
    std::atomic<ScreenStream*> running = nullptr;
    std::mutex mutex;
    std::optional<std::string> refusal;
    auto stream = ScreenStream::start(
        ScreenStreamSettings{RootArea{0, 0, 32, 32}, 32, 32, 30, false},
        [&](TrackKind, const pellix_sample&) {
            ScreenStream* self = running.load();
            std::lock_guard guard(mutex);
            if (self == nullptr || refusal)
                return;
            auto stopped = self->stop();
            refusal = stopped ? "stopped" : stopped.error().display();
        },
        {});
    ASSERT_TRUE(stream) << stream.error().display();
    running = stream->get();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE((*stream)->stop());
    std::lock_guard guard(mutex);
    EXPECT_EQ(refusal, "platform error: the screen stream cannot be stopped from its own callback");
}

// A window that changes size mid-recording still gives frames of the movie's size: the smaller
// picture is fitted in with black bars instead of a frame of another size.
TEST_F(ScreenStreamTest, ResizedWindowStillFillsFramesOfTheFixedSize)
{
    auto window = TestWindow::start(200, 100, "Pellix resized window");
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(window->set_colour(0xFFFFFF));
    Recorder recorder;
    auto stream = ScreenStream::start(ScreenStreamSettings{WindowContent{window->id()}, 200, 100, 30, false},
        recorder.frame_sink(), recorder.stop_sink());
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(300ms);
    auto resized = pellix_testing::run_program({"xdotool", "windowsize", std::to_string(window->id()), "100", "100"});
    ASSERT_EQ(resized.exit_code, 0) << resized.errors;
    ASSERT_TRUE(window->set_colour(0xFFFFFF));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE((*stream)->stop());

    ASSERT_FALSE(recorder.frames.empty());
    for (const Seen& frame : recorder.frames) {
        EXPECT_EQ(frame.width, 200);
        EXPECT_EQ(frame.height, 100);
    }
    EXPECT_EQ(recorder.frames.front().first_pixel, 0xFFFFFFu);
    // The square picture is centred between bars.
    EXPECT_EQ(recorder.frames.back().first_pixel, 0x000000u);
    EXPECT_EQ(recorder.stop_count(), 0u);
}

// Under a window manager the window lives inside the manager's frame; its own pixels are what is
// recorded, without the frame's title bar.
TEST_F(ScreenStreamTest, WindowInsideAManagersFrameIsRecordedAlone)
{
    auto display = pellix_testing::PrivateDisplay::start_with_window_manager();
    ASSERT_TRUE(display) << display.error();
    pellix_testing::ScopedEnvironment environment("DISPLAY", display->name());
    auto window = TestWindow::start(160, 120, "Pellix managed window");
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(window->set_colour(0x3060C0));
    Recorder recorder;
    auto stream = ScreenStream::start(ScreenStreamSettings{WindowContent{window->id()}, 160, 120, 30, false},
        recorder.frame_sink(), recorder.stop_sink());
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE((*stream)->stop());

    ASSERT_FALSE(recorder.frames.empty());
    EXPECT_EQ(recorder.frames.back().width, 160);
    EXPECT_EQ(recorder.frames.back().first_pixel, 0x3060C0u);
    EXPECT_EQ(recorder.stop_count(), 0u);
}

TEST_F(ScreenStreamTest, RefusesWhatCannotBeGrabbed)
{
    struct Case {
        const char* name;
        ScreenStreamSettings settings;
        std::string error;
    };
    const Case cases[] = {
        {"window that does not exist", {WindowContent{0x7FFFFF0}, 64, 64, 30, true},
            "not found: window 134217712 (was it closed?)"},
        {"area off the screen", {RootArea{5000, 0, 64, 64}, 64, 64, 30, true},
            "invalid input: area is outside the display"},
        {"no frame size", {RootArea{0, 0, 64, 64}, 0, 64, 30, true},
            "invalid input: screen stream needs a frame size and a sink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        auto stream = ScreenStream::start(c.settings, recorder.frame_sink(), recorder.stop_sink());
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error().display(), c.error);
    }
}

// An X server that goes away ends the stream once, with a text, instead of ending the process.
TEST_F(ScreenStreamTest, LostServerEndsTheStreamOnce)
{
    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display) << display.error();
    std::optional<pellix_testing::PrivateDisplay> server(std::move(*display));
    Recorder recorder;
    std::optional<pellix_testing::ScopedEnvironment> environment(std::in_place, "DISPLAY", server->name());
    auto stream = ScreenStream::start(ScreenStreamSettings{RootArea{0, 0, 320, 240}, 320, 240, 30, true},
        recorder.frame_sink(), recorder.stop_sink());
    environment.reset();
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(300ms);
    server.reset();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (recorder.stop_count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(recorder.stop_count(), 1u);
    EXPECT_EQ(recorder.stops.front(), "the connection to the X server was lost");
    EXPECT_GT(recorder.frame_count(), 0u);
    EXPECT_TRUE((*stream)->stop());
}

// The pid of this process's one child running Xvfb (the server of a PrivateDisplay), from /proc.
std::optional<pid_t> server_pid()
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid_text, command, state;
        pid_t parent = 0;
        stat >> pid_text >> command >> state >> parent;
        if (parent != getpid())
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string arguments((std::istreambuf_iterator<char>(cmdline)), {});
        const std::string program = arguments.substr(0, arguments.find('\0'));
        if (std::filesystem::path(program).filename() == "Xvfb")
            return static_cast<pid_t>(std::stoi(name));
    }
    return std::nullopt;
}

// A server that accepts the connection but never answers: the start gives up after its bound,
// and the grab thread it leaves behind ends by itself once the server wakes, touching nothing.
TEST_F(ScreenStreamTest, StartGivesUpOnAServerThatDoesNotAnswer)
{
    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display) << display.error();
    const std::optional<pid_t> server = server_pid();
    ASSERT_TRUE(server) << "no X server of ours runs " << display->name();
    ASSERT_EQ(kill(*server, SIGSTOP), 0);
    Recorder recorder;
    const auto started = std::chrono::steady_clock::now();
    auto stream = [&] {
        pellix_testing::ScopedEnvironment environment("DISPLAY", display->name());
        return ScreenStream::start(ScreenStreamSettings{RootArea{0, 0, 64, 64}, 64, 64, 30, true},
            recorder.frame_sink(), recorder.stop_sink());
    }();
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(kill(*server, SIGCONT), 0);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().display(), "platform error: the X server's screen capture did not respond");
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 12s);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(recorder.frame_count(), 0u);
    EXPECT_EQ(recorder.stop_count(), 0u);
}

// A grab stuck in a server that stopped answering: stop() gives up after its bound and lets the
// thread go, and that thread delivers nothing once the server answers again.
TEST_F(ScreenStreamTest, StopLetsAStuckGrabGoWithinItsBound)
{
    auto display = pellix_testing::PrivateDisplay::start();
    ASSERT_TRUE(display) << display.error();
    const std::optional<pid_t> server = server_pid();
    ASSERT_TRUE(server) << "no X server of ours runs " << display->name();
    Recorder recorder;
    auto stream = [&] {
        pellix_testing::ScopedEnvironment environment("DISPLAY", display->name());
        return ScreenStream::start(ScreenStreamSettings{RootArea{0, 0, 64, 64}, 64, 64, 30, true},
            recorder.frame_sink(), recorder.stop_sink());
    }();
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(kill(*server, SIGSTOP), 0);
    // Frames stop once the thread waits for an answer in its next grab.
    for (std::size_t seen = recorder.frame_count();;) {
        std::this_thread::sleep_for(300ms);
        if (recorder.frame_count() == seen)
            break;
        seen = recorder.frame_count();
    }
    const auto started = std::chrono::steady_clock::now();
    auto stopped = (*stream)->stop();
    const auto waited = std::chrono::steady_clock::now() - started;
    const std::size_t at_stop = recorder.frame_count();
    ASSERT_EQ(kill(*server, SIGCONT), 0);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().display(), "platform error: screen capture did not stop in time");
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 12s);
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(at_stop, 0u);
    EXPECT_EQ(recorder.frame_count(), at_stop);
    EXPECT_EQ(recorder.stop_count(), 0u);
    EXPECT_TRUE((*stream)->stop()) << "a stream let go counts as stopped";
}

} // namespace
} // namespace pellix_capture::stream
