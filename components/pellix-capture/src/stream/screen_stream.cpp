#include "pellix_capture/stream/screen_stream.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>

#include <pthread.h>

#include "pellix_core/log/log.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "stream/screen_grabber.hpp"

namespace pellix_capture::stream {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::time::host_time_ns;
using pellix_core::time::time_of_ns;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view log_target = "pellix_capture::session";
constexpr auto start_bound = 10s;
constexpr auto stop_bound = 10s;
constexpr std::int64_t ns_per_second = 1'000'000'000;
// The longest the grab thread sleeps without looking at the stop flag, so that a stream at one
// frame a second still stops at once.
constexpr std::int64_t sleep_slice_ns = 20'000'000;

} // namespace

std::uint32_t clamp_frame_rate(std::uint32_t fps)
{
    return std::clamp(fps, min_frame_rate, max_frame_rate);
}

struct ScreenStream::Shared {
    Shared(const ScreenStreamSettings& stream_settings, ScreenFrameFn frame, ScreenStopFn stop)
        : settings(stream_settings)
        , on_frame(std::move(frame))
        , on_stop(std::move(stop))
    {
    }

    const ScreenStreamSettings settings;
    const ScreenFrameFn on_frame;
    const ScreenStopFn on_stop;

    // Set once by stop(), read by the grab thread between its steps.
    std::atomic<bool> stop_requested = false;
    // Held by the grab thread around every call of on_frame and on_stop; stop() takes it once
    // after setting stop_requested, so that no call is running or can begin when stop() returns.
    std::timed_mutex delivery;

    // Guards the three below; the thread tells of its start and its end through the condition.
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    std::optional<CoreError> start_error;
    bool ended = false;
};

namespace {

using Shared = ScreenStream::Shared;

// False when the stream is to stop.
bool sleep_until(std::int64_t deadline_ns, const Shared& shared)
{
    for (;;) {
        if (shared.stop_requested.load())
            return false;
        const std::int64_t now = host_time_ns();
        if (now >= deadline_ns)
            return true;
        const std::int64_t wake = std::min(deadline_ns, now + sleep_slice_ns);
        const timespec until{static_cast<time_t>(wake / ns_per_second), static_cast<long>(wake % ns_per_second)};
        // An interruption by a signal just goes round again.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
}

void report_start(Shared& shared, std::optional<CoreError> error)
{
    std::lock_guard guard(shared.mutex);
    shared.ready = true;
    shared.start_error = std::move(error);
    shared.changed.notify_all();
}

void report_end(Shared& shared)
{
    std::lock_guard guard(shared.mutex);
    shared.ended = true;
    shared.changed.notify_all();
}

// False once the stream has been stopped, when nothing may be delivered any more.
template <class Call>
bool deliver(Shared& shared, Call&& call)
{
    std::lock_guard guard(shared.delivery);
    if (shared.stop_requested.load())
        return false;
    call();
    return true;
}

pellix_sample frame_sample(const ConstPixelView& frame, std::int64_t time_ns, std::int64_t duration_ns)
{
    const pellix_core::media::VideoPicture picture{
        .width = static_cast<std::int32_t>(frame.width),
        .height = static_cast<std::int32_t>(frame.height),
        .pixel_format = PELLIX_PIX_BGRA,
        .planes = {frame.data, nullptr, nullptr},
        .strides = {static_cast<std::int32_t>(frame.stride), 0, 0},
    };
    return pellix_core::media::video_sample(time_of_ns(time_ns), picture, time_of_ns(duration_ns));
}

void draw_cursor(const ScreenGrabber& grabber, const GrabbedPicture& picture)
{
    if (!picture.origin)
        return;
    auto cursor = grabber.cursor();
    if (!cursor)
        return;
    blend_cursor(picture.pixels, cursor->pixels, cursor->width, cursor->height,
        std::int64_t{cursor->x} - cursor->hot_x - picture.origin->x,
        std::int64_t{cursor->y} - cursor->hot_y - picture.origin->y);
}

// The pointer drawn in and the picture fitted to the stream's size; valid until the next grab.
ConstPixelView frame_of(const ScreenStreamSettings& settings, const ScreenGrabber& grabber,
    const GrabbedPicture& picture, Letterbox& letterbox)
{
    if (settings.shows_cursor)
        draw_cursor(grabber, picture);
    const PixelView& pixels = picture.pixels;
    ConstPixelView frame{pixels.data, pixels.width, pixels.height, pixels.stride};
    if (pixels.width != settings.width || pixels.height != settings.height)
        frame = letterbox.fit(frame);
    return frame;
}

// One frame made and thrown away before the stream counts as started. The first one was slow: the
// server maps the shared memory's pages as it first reads into it, a window's pixmap is named, the
// pointer's image is fetched, the letterbox's frame is made. That held up the first frames of
// every recording by up to a quarter of a second on a busy machine. A failure here shows again at
// the first real grab, which ends the stream as usual.
void warm_up(const ScreenStreamSettings& settings, ScreenGrabber& grabber, Letterbox& letterbox)
{
    if (auto picture = grabber.grab(); picture && *picture)
        frame_of(settings, grabber, **picture, letterbox);
}

void grab_frames(Shared& shared, ScreenGrabber& grabber, Letterbox& letterbox)
{
    const ScreenStreamSettings& settings = shared.settings;
    const std::int64_t period_ns = ns_per_second / clamp_frame_rate(settings.fps);
    std::int64_t next_ns = host_time_ns();
    while (sleep_until(next_ns, shared)) {
        const std::int64_t grab_ns = host_time_ns();
        auto picture = grabber.grab();
        if (!picture) {
            deliver(shared, [&] {
                if (shared.on_stop)
                    shared.on_stop(picture.error().message());
            });
            return;
        }
        next_ns += period_ns;
        // A grab slower than the period skips the frames it missed instead of bunching them up.
        if (next_ns < host_time_ns())
            next_ns = host_time_ns() + period_ns;
        if (!*picture)
            continue;
        const pellix_sample sample =
            frame_sample(frame_of(settings, grabber, **picture, letterbox), grab_ns, period_ns);
        if (!deliver(shared, [&] { shared.on_frame(TrackKind::Screen, sample); }))
            return;
    }
}

void run(const std::shared_ptr<Shared>& shared)
{
    pthread_setname_np(pthread_self(), "pellix-screen");
    auto grabber = open_grabber(shared->settings.source, shared->settings.shows_cursor);
    if (!grabber) {
        report_start(*shared, std::move(grabber).error());
        report_end(*shared);
        return;
    }
    Letterbox letterbox(shared->settings.width, shared->settings.height);
    warm_up(shared->settings, **grabber, letterbox);
    report_start(*shared, std::nullopt);
    grab_frames(*shared, **grabber, letterbox);
    // The connection closes here, before the end is told, so that the server has dropped the
    // redirection and the shared memory when stop() returns.
    grabber->reset();
    report_end(*shared);
}

} // namespace

ScreenStream::ScreenStream(std::shared_ptr<Shared> shared, std::thread thread)
    : m_shared(std::move(shared))
    , m_thread(std::move(thread))
{
}

Result<std::unique_ptr<ScreenStream>> ScreenStream::start(
    const ScreenStreamSettings& settings, ScreenFrameFn on_frame, ScreenStopFn on_stop)
{
    if (settings.width == 0 || settings.height == 0 || !on_frame)
        return std::unexpected(CoreError::invalid_input("screen stream needs a frame size and a sink"));
    auto shared = std::make_shared<Shared>(settings, std::move(on_frame), std::move(on_stop));
    std::thread thread([shared] { run(shared); });

    std::unique_lock lock(shared->mutex);
    if (!shared->changed.wait_for(lock, start_bound, [&] { return shared->ready; })) {
        lock.unlock();
        // The thread keeps its share of the state and ends by itself once its X call returns.
        shared->stop_requested = true;
        thread.detach();
        return std::unexpected(CoreError::platform(std::string(screen_capture_did_not_respond)));
    }
    if (shared->start_error) {
        CoreError error = std::move(*shared->start_error);
        lock.unlock();
        thread.join();
        return std::unexpected(std::move(error));
    }
    lock.unlock();
    return std::unique_ptr<ScreenStream>(new ScreenStream(std::move(shared), std::move(thread)));
}

ScreenStream::~ScreenStream()
{
    if (auto stopped = stop(); !stopped)
        pellix_core::log::warn(log_target, "screen stream did not stop", {{"err", stopped.error().display()}});
}

Result<void> ScreenStream::stop()
{
    if (!m_thread.joinable())
        return {};
    // The grab thread would wait for itself.
    if (std::this_thread::get_id() == m_thread.get_id())
        return std::unexpected(CoreError::platform("the screen stream cannot be stopped from its own callback"));
    const auto deadline = std::chrono::steady_clock::now() + stop_bound;
    m_shared->stop_requested = true;
    // Waits for a frame being delivered; none begins after this.
    const bool quiet = m_shared->delivery.try_lock_until(deadline);
    if (quiet)
        m_shared->delivery.unlock();
    std::unique_lock lock(m_shared->mutex);
    if (quiet && m_shared->changed.wait_until(lock, deadline, [&] { return m_shared->ended; })) {
        lock.unlock();
        m_thread.join();
        return {};
    }
    lock.unlock();
    // A grab stuck in the X server: the thread owns its state and calls nothing any more.
    m_thread.detach();
    return std::unexpected(CoreError::platform("screen capture did not stop in time"));
}

} // namespace pellix_capture::stream
