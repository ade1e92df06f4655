// A recording's system audio, heard back from the movie: it must cover the recording from its
// first moment to its last, as the pictures do, however late the audio server hands it over, and
// hold what was played, at the level it was played, and nothing of an application left out.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pellix_capture/session/capture_session.hpp"
#include "session/finish_session.hpp"
#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "stream/audio_check.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_capture::session {
namespace {

using namespace std::chrono_literals;
using pellix_core::Result;
using pellix_core::domain::capture::RecordingRequest;
using pellix_core::domain::recording::CaptureSource;
using pellix_core::time::host_time_ns;
using pellix_encoder::writer::WrittenTracks;
using pellix_platform::pulse::testing::TonePlayer;
using pellix_platform::pulse::testing::wait_for_sink_input;
using pellix_testing::ScratchFolder;
using stream::testing::tone_power;

constexpr double tone_frequency = 440.0;
// Far from the tone and from its harmonics.
constexpr double other_frequency = 1234.0;
constexpr double clearly_louder = 100.0;
constexpr int rate = 48000;

using testing::finish;

// Whether the tone stands out in the `length` seconds of `signal` from `start` on.
bool tone_heard(const std::vector<float>& signal, double start, double length)
{
    const auto first = static_cast<std::size_t>(std::max(0.0, start) * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    if (first + count > signal.size())
        return false;
    const std::vector<float> window(signal.begin() + first, signal.begin() + first + count);
    return tone_power(window, tone_frequency) > clearly_louder * tone_power(window, other_frequency);
}

// The output's monitor hands its sound over well after it was played, and the pictures start
// the movie: the sound must still reach back to the movie's start and on to its end. A short
// recording shows a loss at either end most: a second lost is half of it.
TEST(SessionAudio, SystemAudioCoversTheWholeRecording)
{
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    auto content = targets::list_shareable_content(targets::DesktopWindows::Exclude);
    ASSERT_TRUE(content && !content->displays.empty());
    TonePlayer tone({.frequency = tone_frequency, .properties = {}, .sink = {}});
    ASSERT_NE(tone.pid(), 0);
    ASSERT_TRUE(wait_for_sink_input(tone.pid(), 10s));

    ScratchFolder bundle;
    RecordingRequest request;
    request.source = CaptureSource::Area{content->displays.front().id, 0, 0, 64, 64};
    request.system_audio = true;
    request.microphone = true;
    auto session = start_session(request, bundle.path(), 15, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    std::this_thread::sleep_for(2000ms);
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();
    ASSERT_TRUE(finished->screen);
    ASSERT_TRUE(finished->system_audio);

    const std::filesystem::path movie = bundle.path() / "recording.mov";
    const nlohmann::json report = pellix_testing::ffprobe(movie);
    ASSERT_FALSE(report.is_null());
    // The movie's length: its pictures' length, give or take the last frame and the encoder's
    // frame of the microphone.
    const double video_seconds = std::stod(report["format"].value("duration", "0"));
    EXPECT_GT(video_seconds, 1.7);
    const std::vector<float> system = pellix_testing::decode_audio(movie, 1);
    const double system_seconds = static_cast<double>(system.size()) / rate;
    EXPECT_NEAR(system_seconds, video_seconds, 0.2);
    const std::vector<double> packets = pellix_testing::packet_times(movie, 1);
    ASSERT_FALSE(packets.empty());
    EXPECT_LT(packets.front(), 0.1);
    EXPECT_TRUE(tone_heard(system, 0.05, 0.3)) << "no tone near the start";
    EXPECT_TRUE(tone_heard(system, system_seconds - 0.35, 0.3)) << "no tone near the end";
}

// One application's streams hand their sound over late too, for a second or more after they
// open: an audio-only recording of it must still hold the whole time it ran, start to stop.
TEST(SessionAudio, OneApplicationsAudioCoversTheWholeRecording)
{
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    TonePlayer tone({.frequency = tone_frequency, .properties = {"application.process.binary=zoom"}, .sink = {}});
    ASSERT_NE(tone.pid(), 0);
    ASSERT_TRUE(wait_for_sink_input(tone.pid(), 10s));

    ScratchFolder bundle;
    RecordingRequest request;
    request.source = CaptureSource::None{};
    request.system_audio = true;
    request.audio_app = "us.zoom.xos";
    auto session = start_session(request, bundle.path(), 15, nullptr, {});
    ASSERT_TRUE(session) << session.error().display();
    std::this_thread::sleep_for(2000ms);
    auto finished = finish(*session);
    ASSERT_TRUE(finished) << finished.error().display();
    ASSERT_TRUE(finished->system_audio);

    const std::vector<float> track = pellix_testing::decode_audio(bundle.path() / "recording.mov", 0);
    const double seconds = static_cast<double>(track.size()) / rate;
    EXPECT_NEAR(seconds, 2.0, 0.25);
    EXPECT_TRUE(tone_heard(track, 0.05, 0.3)) << "no tone near the start";
    EXPECT_TRUE(tone_heard(track, seconds - 0.35, 0.3)) << "no tone near the end";
}

// What the players play, the loudest frequency of a set of candidates in the track: a tone that
// lost its way (another frequency, another application's) is louder than the played one at one of
// them.
double loudest_of(const std::vector<float>& signal, const std::vector<double>& candidates)
{
    double loudest = candidates.front();
    for (const double frequency : candidates) {
        if (tone_power(signal, frequency) > tone_power(signal, loudest))
            loudest = frequency;
    }
    return loudest;
}

double rms_dbfs(const std::vector<float>& signal)
{
    double sum = 0;
    for (const float value : signal)
        sum += static_cast<double>(value) * value;
    return 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<std::size_t>(signal.size(), 1)), 1e-20));
}

// The players' sine has an amplitude of 0.5: −9 dBFS, clearly above what a track that lost half
// its level, or carries the tone only part of the time, would reach.
constexpr double quietest_dbfs = -20.0;

// A recording of a picture hears the whole desktop; an audio-only recording of a call hears the
// call's application alone, while another application plays beside it.
TEST(SessionAudio, SystemAudioTrackHoldsWhatWasPlayedAtItsLevel)
{
    pellix_testing::require_display();
    pellix_testing::require_audio_server();
    auto content = targets::list_shareable_content(targets::DesktopWindows::Exclude);
    ASSERT_TRUE(content && !content->displays.empty());
    const std::uint32_t display = content->displays.front().id;
    struct Player {
        double frequency;
        std::vector<std::string> properties;
    };
    struct Case {
        const char* name;
        CaptureSource source;
        std::optional<std::string> audio_app;
        std::vector<Player> players;
        // The system audio's track: after the pictures' when there are pictures.
        int track;
        // A frequency that plays but must not be in the track.
        std::optional<double> left_out;
    };
    const std::vector<std::string> zoom = {"application.process.binary=zoom"};
    const std::vector<std::string> firefox = {"application.process.binary=firefox"};
    const Case cases[] = {
        {"area, the whole desktop", CaptureSource::Area{display, 0, 0, 64, 64}, std::nullopt,
            {{tone_frequency, {}}}, 1, std::nullopt},
        {"audio only, one application", CaptureSource::None{}, "us.zoom.xos",
            {{tone_frequency, zoom}, {880.0, firefox}}, 0, 880.0},
    };
    const std::vector<double> candidates = {220.0, 330.0, tone_frequency, 660.0, 880.0, 1000.0, other_frequency};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TonePlayer>> players;
        for (const Player& p : c.players) {
            players.push_back(std::make_unique<TonePlayer>(
                TonePlayer::Options{.frequency = p.frequency, .properties = p.properties, .sink = {}}));
            ASSERT_NE(players.back()->pid(), 0);
            ASSERT_TRUE(wait_for_sink_input(players.back()->pid(), 10s));
        }
        ScratchFolder bundle;
        RecordingRequest request;
        request.source = c.source;
        request.system_audio = true;
        request.audio_app = c.audio_app;
        auto session = start_session(request, bundle.path(), 15, nullptr, {});
        ASSERT_TRUE(session) << session.error().display();
        std::this_thread::sleep_for(3000ms);
        auto finished = finish(*session);
        ASSERT_TRUE(finished) << finished.error().display();
        ASSERT_TRUE(finished->system_audio);

        const std::vector<float> track = pellix_testing::decode_audio(bundle.path() / "recording.mov", c.track);
        // The middle of the track: the ends of a recording are what the test above looks at.
        ASSERT_GT(track.size(), static_cast<std::size_t>(2 * rate));
        const std::vector<float> middle(track.begin() + rate / 4, track.end() - rate / 4);
        EXPECT_EQ(loudest_of(middle, candidates), tone_frequency);
        EXPECT_GT(rms_dbfs(middle), quietest_dbfs);
        if (c.left_out) {
            EXPECT_GT(tone_power(middle, tone_frequency), clearly_louder * tone_power(middle, *c.left_out))
                << *c.left_out << " Hz is in the track";
        }
    }
}

} // namespace
} // namespace pellix_capture::session
