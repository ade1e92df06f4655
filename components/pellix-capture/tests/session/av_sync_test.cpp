// Sound and pictures of one recording stay together: a square that flashes white and a beep that
// sounds at the same instants, once a second for twenty seconds, recorded through the session
// into a movie, and measured back from the movie's decoded pictures and system-audio track.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include "pellix_capture/session/capture_session.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "session/finish_session.hpp"

namespace pellix_capture::session {
namespace {

using namespace std::chrono_literals;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::time::host_time_ns;
using pellix_testing::ScratchFolder;
using testing::finish;

constexpr int rate = 48000;
constexpr int beep_count = 20;
constexpr double beep_frequency = 1000.0;
constexpr double beep_amplitude = 0.5;
constexpr int beep_frames = rate / 10;
// A playback stream's latency estimate is off for a second or so after it starts (beeps in it were
// placed 34 ms off the later ones): the stimulus plays silence this long before the recording
// starts, so that its play-out times hold from the first beep on.
constexpr auto settle_time = 2s;
// Silence from the start of the recording to the first beep, and after the last.
constexpr int lead_frames = rate / 2;
constexpr int tail_frames = rate / 2;
// What the stimulus writes at a time: small, so that it learns each beep's play-out time at once.
constexpr int chunk_frames = rate / 400;
// The playback stream's whole latency, the audio server's included: a beep's play-out time is
// known this long before it, which is when the flash is scheduled.
constexpr pa_usec_t playback_latency_usec = 20'000;
constexpr std::int64_t flash_ns = 300'000'000;

// The square, where the recording looks: away from the corner the other tests draw in.
constexpr std::int16_t square_x = 320;
constexpr std::int16_t square_y = 240;
constexpr std::uint16_t square_size = 64;
// 60 frames a second: a flash is seen at most a sixtieth of a second after it happened.
constexpr std::uint32_t capture_fps = 60;

// The recording's allowance: the sound of an instant and its picture this far apart at most.
constexpr double sync_tolerance_seconds = 0.040;
// How fast the offset may change over the recording: the pictures' sampling of the flashes, up to
// an interval (17 ms) apart between the first beeps and the last, moves a fitted slope by less.
constexpr double drift_tolerance = 0.001;

// An override-redirect square of the test's own on the shared X server, filled black or white
// through its own connection. Each fill waits for the server's answer to a request sent after
// it: the server has the new colour on the screen once fill() returns.
class FlashSquare {
public:
    FlashSquare()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_black = screen->black_pixel;
        m_white = screen->white_pixel;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {m_black, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, square_x, square_y, square_size,
            square_size, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        m_ready = fill(false).has_value();
    }
    ~FlashSquare()
    {
        if (m_window != 0)
            xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    FlashSquare(const FlashSquare&) = delete;
    FlashSquare& operator=(const FlashSquare&) = delete;

    bool ready() const { return m_ready; }

    // The host time at which the server had filled the square; none when it did not answer.
    std::optional<std::int64_t> fill(bool white)
    {
        const std::uint32_t colour = white ? m_white : m_black;
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t whole{0, 0, square_size, square_size};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &whole);
        xcb_get_input_focus_reply_t* reply
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const std::int64_t done_ns = host_time_ns();
        if (reply == nullptr)
            return std::nullopt;
        std::free(reply);
        return done_ns;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::uint32_t m_black = 0;
    std::uint32_t m_white = 0;
    bool m_ready = false;
};

// What the stimulus did for one beep, on the host clock.
struct Stimulus {
    // When the beep's first sample is played out, as the playback stream's latency tells.
    std::int64_t beep_ns = 0;
    // When the square was white on the screen.
    std::int64_t flash_ns = 0;
};

// Beeps through a low-latency playback stream of its own, and flashes the square at each beep's
// play-out time: the writer learns that time from the stream's latency as it writes the beep's
// first sample, and the flasher, which owns the square, sleeps until it. The two run on threads of
// their own so that the writer keeps the stream fed while the flasher waits. The stream plays
// silence from the start, and the beeps once begin() was called.
class BeepsAndFlashes {
public:
    explicit BeepsAndFlashes(FlashSquare& square)
        : m_square(square)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(playback_latency_usec, &spec));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(playback_latency_usec / 4, &spec));
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        m_playback = pa_simple_new(nullptr, "pellix-av-sync", PA_STREAM_PLAYBACK, nullptr, "beeps", &spec, nullptr,
            &attributes, &error);
        if (m_playback == nullptr)
            m_failure = std::string("pa_simple_new: ") + pa_strerror(error);
        else
            m_writer = std::thread([this] { write_beeps(); });
    }
    ~BeepsAndFlashes()
    {
        m_quit = true;
        if (m_writer.joinable())
            m_writer.join();
        if (m_flasher.joinable())
            m_flasher.join();
        if (m_playback != nullptr)
            pa_simple_free(m_playback);
    }
    BeepsAndFlashes(const BeepsAndFlashes&) = delete;
    BeepsAndFlashes& operator=(const BeepsAndFlashes&) = delete;

    const std::optional<std::string>& failure() const { return m_failure; }

    void begin()
    {
        m_begin = true;
        m_flasher = std::thread([this] { flash(); });
    }

    // Waits for the last beep and flash; what was done, or the first thing that failed.
    std::vector<Stimulus> finish()
    {
        for (std::thread* thread : {&m_writer, &m_flasher}) {
            if (thread->joinable())
                thread->join();
        }
        const std::lock_guard lock(m_mutex);
        return m_done;
    }

private:
    static float sample_at(std::int64_t frame, std::int64_t first_beep)
    {
        const std::int64_t since = frame - first_beep;
        if (since < 0 || since >= std::int64_t{beep_count} * rate || since % rate >= beep_frames)
            return 0.0F;
        const double t = static_cast<double>(since % rate) / rate;
        return static_cast<float>(beep_amplitude * std::sin(2.0 * std::numbers::pi * beep_frequency * t));
    }

    void write_beeps()
    {
        std::optional<std::int64_t> first_beep;
        std::vector<float> chunk(chunk_frames);
        for (std::int64_t written = 0; !first_beep || written < *first_beep + std::int64_t{beep_count} * rate + tail_frames;) {
            if (!first_beep && m_begin)
                first_beep = written + lead_frames;
            if (m_quit)
                return;
            for (int i = 0; i < chunk_frames; ++i)
                chunk[static_cast<std::size_t>(i)] = first_beep ? sample_at(written + i, *first_beep) : 0.0F;
            int error = 0;
            if (pa_simple_write(m_playback, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
                fail(std::string("pa_simple_write: ") + pa_strerror(error));
                return;
            }
            // The latency is the time until the last sample written is played out.
            const pa_usec_t latency_usec = pa_simple_get_latency(m_playback, &error);
            const std::int64_t now_ns = host_time_ns();
            written += chunk_frames;
            const std::int64_t first = written - chunk_frames;
            for (std::int64_t beep = 0; first_beep && beep < beep_count; ++beep) {
                const std::int64_t start = *first_beep + beep * rate;
                if (start < first || start >= written)
                    continue;
                const std::int64_t played_ns = now_ns + static_cast<std::int64_t>(latency_usec) * 1000
                    - (written - start) * 1'000'000'000 / rate;
                const std::lock_guard lock(m_mutex);
                m_beeps.push_back(played_ns);
                m_changed.notify_all();
            }
        }
        pa_simple_drain(m_playback, nullptr);
    }

    void flash()
    {
        for (std::size_t beep = 0; beep < beep_count; ++beep) {
            std::int64_t beep_ns = 0;
            {
                std::unique_lock lock(m_mutex);
                if (!m_changed.wait_for(lock, 5s, [&] { return m_beeps.size() > beep || m_failure; }) || m_failure) {
                    m_failure = m_failure.value_or("no beep was written");
                    return;
                }
                beep_ns = m_beeps[beep];
            }
            const auto at = [](std::int64_t ns) {
                return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
            };
            std::this_thread::sleep_until(at(beep_ns));
            const std::optional<std::int64_t> white = m_square.fill(true);
            // The flash lasts from when it was shown, not from when it was due: a flasher woken
            // late on a busy machine would otherwise show white for no picture to see.
            if (white)
                std::this_thread::sleep_until(at(*white + flash_ns));
            if (!white || !m_square.fill(false)) {
                fail("the X server did not answer");
                return;
            }
            const std::lock_guard lock(m_mutex);
            m_done.push_back({beep_ns, *white});
        }
    }

    void fail(std::string reason)
    {
        const std::lock_guard lock(m_mutex);
        m_failure = m_failure.value_or(std::move(reason));
        m_changed.notify_all();
    }

    FlashSquare& m_square;
    pa_simple* m_playback = nullptr;
    std::thread m_writer;
    std::thread m_flasher;
    std::atomic<bool> m_begin = false;
    // Set when the test ends early: the writer stops, beeps or not.
    std::atomic<bool> m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_failure;
    std::vector<std::int64_t> m_beeps;
    std::vector<Stimulus> m_done;
};

// A flash in the movie: the first white picture, and the time of the picture before it (the
// flash happened after that one was grabbed, at the latest when the white one was).
struct SeenFlash {
    double white_seconds = 0;
    double before_seconds = 0;
};

std::vector<SeenFlash> flashes_in(const std::vector<pellix_testing::PictureBrightness>& pictures)
{
    // Black is 16 and white 235 in the encoder's YUV; the square fills the whole picture.
    constexpr double grey = 128.0;
    std::vector<SeenFlash> flashes;
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        if (pictures[i].luma > grey && pictures[i - 1].luma <= grey)
            flashes.push_back({pictures[i].time_seconds, pictures[i - 1].time_seconds});
    }
    return flashes;
}

// Each beep's onset in the track: the first sample past a threshold after a silence, to the sample.
std::vector<double> beeps_in(const pellix_testing::TimedAudio& track)
{
    // Well above the encoder's pre-echo before a beep, and crossed in the first 0.1 ms of one.
    constexpr float threshold = 0.4F * beep_amplitude;
    constexpr std::size_t silence_frames = rate / 5;
    std::vector<double> onsets;
    std::optional<std::size_t> last_loud;
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        if (std::abs(track.samples[i]) <= threshold)
            continue;
        if (!last_loud || i - *last_loud > silence_frames)
            onsets.push_back(track.start_seconds + static_cast<double>(i) / rate);
        last_loud = i;
    }
    return onsets;
}

// What a count of flashes that is off needs to be told from: pictures missing, or flashes shown late.
std::string longest_gap(const std::vector<pellix_testing::PictureBrightness>& pictures)
{
    double gap = 0;
    double at = 0;
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        if (pictures[i].time_seconds - pictures[i - 1].time_seconds > gap) {
            gap = pictures[i].time_seconds - pictures[i - 1].time_seconds;
            at = pictures[i - 1].time_seconds;
        }
    }
    return std::to_string(pictures.size()) + " pictures, the longest gap " + std::to_string(gap * 1e3) + " ms at "
        + std::to_string(at) + " s";
}

std::string stimulus_lateness(const std::vector<Stimulus>& done)
{
    std::int64_t latest = 0;
    for (const Stimulus& stimulus : done)
        latest = std::max(latest, stimulus.flash_ns - stimulus.beep_ns);
    return "the latest flash shown " + std::to_string(static_cast<double>(latest) / 1e6) + " ms after its beep";
}

double mean(std::span<const double> values)
{
    double sum = 0;
    for (const double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

// The least-squares slope of the offsets over the beeps' times: seconds of offset per second.
double slope(const std::vector<double>& times, const std::vector<double>& offsets)
{
    const double t = mean(times);
    const double o = mean(offsets);
    double covariance = 0;
    double variance = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        covariance += (times[i] - t) * (offsets[i] - o);
        variance += (times[i] - t) * (times[i] - t);
    }
    return covariance / variance;
}

TEST(AvSync, FlashesAndBeepsStayTogetherForTheWholeRecording)
{
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    auto content = targets::list_shareable_content(targets::DesktopWindows::Exclude);
    ASSERT_TRUE(content && !content->displays.empty());
    FlashSquare square;
    ASSERT_TRUE(square.ready()) << "the square could not be shown";
    BeepsAndFlashes stimulus(square);
    ASSERT_FALSE(stimulus.failure()) << *stimulus.failure();
    std::this_thread::sleep_for(settle_time);

    ScratchFolder bundle;
    RecordingRequest request;
    request.source = CaptureSource::Area{content->displays.front().id, square_x, square_y, square_size, square_size};
    request.system_audio = true;
    request.hide_cursor = true;
    auto session = start_session(request, bundle.path(), capture_fps, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    stimulus.begin();
    const std::vector<Stimulus> done = stimulus.finish();
    auto finished = finish(*session);
    ASSERT_FALSE(stimulus.failure()) << *stimulus.failure();
    ASSERT_EQ(done.size(), static_cast<std::size_t>(beep_count));
    ASSERT_TRUE(finished) << finished.error().display();
    ASSERT_TRUE(finished->screen && finished->system_audio);

    const std::filesystem::path movie = bundle.path() / "recording.mov";
    const auto pictures = pellix_testing::picture_brightness(movie, 0);
    const std::vector<SeenFlash> flashes = flashes_in(pictures);
    const std::vector<double> beeps = beeps_in(pellix_testing::decode_timed_audio(movie, 1));
    ASSERT_EQ(flashes.size(), static_cast<std::size_t>(beep_count))
        << "flashes seen in the pictures; " << longest_gap(pictures) << "; " << stimulus_lateness(done);
    ASSERT_EQ(beeps.size(), static_cast<std::size_t>(beep_count)) << "beeps heard in the track";

    // Each pair's offset is the recording's: the movie's flash less its beep, less what the
    // stimulus itself was off by (a flasher woken late under load, the X server's round trip).
    // The white picture was grabbed up to a picture's interval after the flash, so the true offset
    // lies in (offset − interval, offset]: a pair passes when that range meets ±40 ms. The 40 ms
    // are the recording's alone: its sound placed where the output's monitor handed it over, its
    // pictures at the start of their grabs.
    std::vector<double> times;
    std::vector<double> offsets;
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        SCOPED_TRACE("beep " + std::to_string(i));
        const double stimulus_off = static_cast<double>(done[i].flash_ns - done[i].beep_ns) / 1e9;
        const double offset = flashes[i].white_seconds - beeps[i] - stimulus_off;
        const double interval = flashes[i].white_seconds - flashes[i].before_seconds;
        std::printf("beep %2zu at %7.3f s: flash %+7.1f ms after it (stimulus %+5.1f ms, picture interval %4.1f ms)\n",
            i, beeps[i], offset * 1e3, stimulus_off * 1e3, interval * 1e3);
        EXPECT_GE(offset, -sync_tolerance_seconds);
        EXPECT_LE(offset, sync_tolerance_seconds + interval);
        // Where pictures were missing around the flash, its offset is known only to within the
        // gap, which says nothing about drift: the fit takes the pairs seen at the capture rate.
        if (interval > 1.5 / capture_fps)
            continue;
        times.push_back(beeps[i]);
        offsets.push_back(offset);
    }
    ASSERT_GE(offsets.size(), static_cast<std::size_t>(beep_count) / 2) << "too few flashes seen at the capture rate";
    const double drift = slope(times, offsets);
    const double first_three = mean(std::span(offsets).first(3));
    const double last_three = mean(std::span(offsets).last(3));
    std::printf("offsets: min %+.1f ms, max %+.1f ms, mean %+.1f ms; first three %+.1f ms, last three %+.1f ms; "
                "slope %+.2f ms/s\n",
        *std::ranges::min_element(offsets) * 1e3, *std::ranges::max_element(offsets) * 1e3, mean(offsets) * 1e3,
        first_three * 1e3, last_three * 1e3, drift * 1e3);
    EXPECT_LE(std::abs(drift), drift_tolerance) << "the offset drifts";
}

} // namespace
} // namespace pellix_capture::session
