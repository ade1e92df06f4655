// Delay from grab to sink of 1920 × 1080 frames from the screen stream, asked for 120 frames a
// second for 3 s with the pointer drawn in, on an X server of its own (1920 × 1080 × 24): read from
// the whole display, and from a 1280 × 720 window (pellix-test-window) fitted to 1920 × 1080. For
// each it prints the median, 95th percentile and slowest delay, and the frames a second achieved.
//
//   build/bench/pellix-screen-grab-bench
//
// The peer, in the same run and with the same figures: a plain core xcb_get_image of the whole
// root (through the socket, no shared memory, no pointer), asked for 120 times a second for 3 s,
// timed from the request to the reply in hand. It is paced as the stream is, without making up
// missed rounds, so both rows ask for the same work.
//
// Needs Xvfb; DISPLAY is not used.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "pellix_capture/stream/screen_stream.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_testing/private_display.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/test_window.hpp"

namespace {

using namespace std::chrono_literals;
using pellix_capture::stream::RootArea;
using pellix_capture::stream::ScreenSource;
using pellix_capture::stream::ScreenStream;
using pellix_capture::stream::ScreenStreamSettings;
using pellix_capture::stream::WindowContent;
using pellix_core::time::host_time_ns;

constexpr std::uint32_t frame_width = 1920;
constexpr std::uint32_t frame_height = 1080;
constexpr std::uint32_t frame_rate = 120;
constexpr auto span = 3s;

// Delays in milliseconds of the frames that reached the sink, over `seconds` of asking.
struct Run {
    std::vector<double> delays_ms;
    double seconds = 0;
};

std::optional<Run> stream_run(const ScreenSource& source)
{
    Run run;
    run.delays_ms.reserve(frame_rate * 2 * span.count());
    // The sink does no more than note when the frame reached it: the delay is the stream's.
    auto stream = ScreenStream::start(
        ScreenStreamSettings{source, frame_width, frame_height, frame_rate, true},
        [&run](pellix_core::domain::TrackKind, const pellix_sample& sample) {
            run.delays_ms.push_back(double(host_time_ns() - sample.pts.value) / 1e6);
        },
        [](std::string text) { std::fprintf(stderr, "the stream ended: %s\n", text.c_str()); });
    if (!stream) {
        std::fprintf(stderr, "cannot start the stream: %s\n", stream.error().display().c_str());
        return std::nullopt;
    }
    const std::int64_t started = host_time_ns();
    std::this_thread::sleep_for(span);
    const std::int64_t stopped = host_time_ns();
    if (auto ended = (*stream)->stop(); !ended) {
        std::fprintf(stderr, "cannot stop the stream: %s\n", ended.error().display().c_str());
        return std::nullopt;
    }
    run.seconds = double(stopped - started) / 1e9;
    return run;
}

void sleep_until(std::int64_t deadline_ns)
{
    const timespec deadline{
        static_cast<time_t>(deadline_ns / 1'000'000'000), static_cast<long>(deadline_ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) { }
}

std::optional<Run> peer_run()
{
    auto connection = pellix_platform::x11::Connection::open();
    if (!connection) {
        std::fprintf(stderr, "the peer cannot connect: %s\n", connection.error().display().c_str());
        return std::nullopt;
    }
    xcb_connection_t* raw = connection->raw();
    constexpr std::int64_t period_ns = 1'000'000'000 / frame_rate;
    Run run;
    const std::int64_t started = host_time_ns();
    const std::int64_t end = started + std::chrono::nanoseconds(span).count();
    std::int64_t deadline = started;
    while (host_time_ns() < end) {
        const std::int64_t asked = host_time_ns();
        auto image = pellix_platform::x11::wait_reply(raw,
            xcb_get_image(raw, XCB_IMAGE_FORMAT_Z_PIXMAP, connection->root(), 0, 0, frame_width, frame_height, ~0u),
            xcb_get_image_reply, "xcb_get_image");
        if (!image || xcb_get_image_data_length(image->get()) < int(frame_width * frame_height * 4)) {
            std::fprintf(stderr, "the peer's grab failed\n");
            return std::nullopt;
        }
        run.delays_ms.push_back(double(host_time_ns() - asked) / 1e6);
        const std::int64_t now = host_time_ns();
        deadline += period_ns;
        if (deadline < now)
            deadline = now + period_ns;
        sleep_until(deadline);
    }
    run.seconds = double(host_time_ns() - started) / 1e9;
    return run;
}

void print_row(const char* name, Run run)
{
    std::vector<double>& delays = run.delays_ms;
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("%-40s no frames\n", name);
        return;
    }
    const std::size_t p95 = std::min(delays.size() - 1, (delays.size() * 95 + 99) / 100 - 1);
    std::printf("%-40s %8.2f %8.2f %8.2f %8.1f %7zu\n", name, delays[delays.size() / 2], delays[p95], delays.back(),
        double(delays.size()) / run.seconds, delays.size());
}

// Whether the server's screen is the size the figures are for.
bool screen_is_full_hd()
{
    auto connection = pellix_platform::x11::Connection::open();
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection->raw())).data;
    return screen->width_in_pixels == frame_width && screen->height_in_pixels == frame_height;
}

} // namespace

int main()
{
    auto display = pellix_testing::PrivateDisplay::start({"-screen", "0", "1920x1080x24"});
    if (!display) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 1;
    }
    pellix_testing::ScopedEnvironment environment("DISPLAY", display->name());
    if (!screen_is_full_hd()) {
        std::fprintf(stderr, "the server on %s has no 1920x1080 screen\n", display->name().c_str());
        return 1;
    }
    auto window = pellix_testing::TestWindow::start(1280, 720, "Pellix bench window");
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().c_str());
        return 1;
    }

    auto display_run = stream_run(RootArea{0, 0, frame_width, frame_height});
    auto window_run = stream_run(WindowContent{window->id()});
    auto peer = peer_run();
    if (!display_run || !window_run || !peer)
        return 1;

    std::printf("grab to sink of 1920x1080 frames, %u asked a second for %lld s\n", frame_rate,
        static_cast<long long>(span.count()));
    std::printf("%-40s %8s %8s %8s %8s %7s\n", "", "median", "p95", "slowest", "fps", "frames");
    std::printf("%-40s %8s %8s %8s\n", "", "ms", "ms", "ms");
    print_row("stream, display", std::move(*display_run));
    print_row("stream, window 1280x720 fitted", std::move(*window_run));
    print_row("peer: xcb_get_image of the root", std::move(*peer));
    return 0;
}
