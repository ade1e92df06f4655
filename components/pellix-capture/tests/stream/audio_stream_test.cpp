/*
 * Runs the audio stream against an audio server and judges what reaches its callbacks: format,
 * times, which sounds are in it, and what happens around stopping and failing. The sound tests
 * start a tone, let record() collect samples through a SampleLog, and examine the copy after the
 * stream has stopped. Tones must have reached the server before recording starts. The stop and
 * failure tests use callbacks of their own, with atomics or a mutex because the test's thread
 * looks at the same values while the stream runs.
 */
#include "pellix_capture/stream/audio_stream.hpp"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stream/audio_check.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_capture::stream {
namespace {

using namespace std::chrono_literals;
using pellix_core::ErrorKind;
using pellix_platform::pulse::testing::pactl;
using pellix_platform::pulse::testing::PrivateAudioServer;
using pellix_platform::pulse::testing::require_audio_server;
using pellix_platform::pulse::testing::ScopedEnvironment;
using pellix_platform::pulse::testing::ToneInput;
using pellix_platform::pulse::testing::TonePlayer;
using pellix_platform::pulse::testing::wait_for_sink_input;
using testing::first_channel;
using testing::Received;
using testing::SampleLog;
using testing::tone_power;

// Less the settling time this leaves at least 1.2 s, or 57,600 frames at 48 kHz, for the tone
// checks.
constexpr double listen_seconds = 1.5;
// The server and the streams take a moment to settle; the tone is checked after it.
constexpr double settle_seconds = 0.3;

// The stream's format and times: the track, 48 kHz float with the channels the track has, times
// strictly increasing, the first of them near the callback that brought it.
void expect_track(const std::vector<Received>& received, TrackKind kind, int channels)
{
    // A fatal assertion leaves only this helper, and the calling test goes on. With nothing
    // received, its tone checks fail too: tone_power() of an empty signal is 0 / 0, and no
    // comparison with NaN holds.
    ASSERT_FALSE(received.empty());
    EXPECT_LT(std::abs(received.front().arrived_ns - received.front().pts_ns), 1'000'000'000);
    std::optional<std::int64_t> previous;
    for (const Received& r : received) {
        ASSERT_EQ(r.kind, kind);
        ASSERT_EQ(r.sample_rate, 48000);
        ASSERT_EQ(r.channels, channels);
        ASSERT_EQ(r.sample_format, PELLIX_SAMPLE_F32);
        // The first sample has no predecessor. After that an equal time fails as well as an
        // earlier one.
        if (previous) {
            ASSERT_GT(r.pts_ns, *previous);
        }
        previous = r.pts_ns;
    }
}

// Every time near the callback that brought it: after it by no more than sound is handed out
// ahead of its time (an output's monitor gets what is rendered before it is heard), before it by
// no more than a loaded test machine may hold a callback back. Not for the test server's null
// input, which hands out its silence faster than real time once clients asked it for latency.
void expect_near_real_time(const std::vector<Received>& received)
{
    // In numbers, a time may lie up to 300 ms after its callback, and less than 2 s before it.
    for (const Received& r : received) {
        ASSERT_LE(r.pts_ns, r.arrived_ns + 300'000'000);
        ASSERT_LT(r.arrived_ns - r.pts_ns, 2'000'000'000);
    }
}

// A tone's power must stand far above any other's.
constexpr double clearly_louder = 100.0;

void start_tone(const TonePlayer& tone)
{
    ASSERT_NE(tone.pid(), 0) << "pacat could not be started";
    // A running player process does not yet mean a stream on the server, so this waits for the
    // sink input that belongs to the pid.
    ASSERT_TRUE(wait_for_sink_input(tone.pid(), 10s)) << "the tone's stream never reached the server";
}

// Records until enough audio has arrived, stops, and returns a copy of the log. The log is
// declared before the stream because the callback points into it: locals are destroyed in reverse
// order, so the stream goes first. A failed start returns an empty list, which expect_track()
// reports.
std::vector<Received> record(const AudioSources& sources)
{
    SampleLog log;
    auto stream = AudioStream::start(sources, log.callback());
    // An ASSERT would not compile here, since it returns without a value; hence the separate check
    // below.
    EXPECT_TRUE(stream) << stream.error().display();
    if (!stream)
        return {};
    EXPECT_TRUE(log.wait_for_seconds(listen_seconds, 10s)) << "too little audio arrived";
    EXPECT_TRUE((*stream)->stop());
    return log.received();
}

TEST(SystemAudio, RecordsWhatTheDefaultOutputPlaysAsStereo)
{
    require_audio_server();
    const TonePlayer tone({.frequency = 440, .properties = {}, .sink = ""});
    start_tone(tone);
    const auto received = record({.system_audio = AllApps{}, .microphone = false});
    expect_track(received, TrackKind::SystemAudio, 2);
    expect_near_real_time(received);
    const auto signal = first_channel(received, settle_seconds);
    const double a = tone_power(signal, 440);
    // A sine of amplitude A gives a power of about A² / 4, so this floor stands for an amplitude
    // of about 0.06.
    EXPECT_GT(a, 1e-3) << "no tone was heard";
    // A hundredfold power is a tenfold amplitude. 220 and 880 Hz are where the tone would land if
    // the samples were read at half or double their true rate.
    for (const double other : {220.0, 330.0, 660.0, 880.0, 1000.0})
        EXPECT_GT(a, clearly_louder * tone_power(signal, other)) << other << " Hz";
}

TEST(OneAppAudio, RecordsTheAppsStreamsMixedAndNothingElse)
{
    require_audio_server();
    // Two streams of the application, as a call app plays a ring and a voice, and another app.
    const TonePlayer ring({.frequency = 440, .properties = {"application.process.binary=zoom"}, .sink = ""});
    const TonePlayer voice({.frequency = 660, .properties = {"application.process.binary=zoom"}, .sink = ""});
    const TonePlayer other({.frequency = 880, .properties = {"application.process.binary=firefox"}, .sink = ""});
    // The third tone must be playing too, or its absence from the recording would prove nothing.
    for (const TonePlayer* tone : {&ring, &voice, &other})
        start_tone(*tone);

    // The application is asked for by its identifier, while its streams only carry the binary name
    // zoom, so the stream has to match the two.
    const auto received = record({.system_audio = OneApp{"us.zoom.xos"}, .microphone = false});
    expect_track(received, TrackKind::SystemAudio, 2);
    expect_near_real_time(received);
    const auto signal = first_channel(received, settle_seconds);
    const double ring_power = tone_power(signal, 440);
    const double voice_power = tone_power(signal, 660);
    EXPECT_GT(ring_power, 1e-3);
    EXPECT_GT(voice_power, 1e-3);
    // Comparing the weaker of the two tones means that neither can hide behind the other.
    EXPECT_GT(std::min(ring_power, voice_power), clearly_louder * tone_power(signal, 880))
        << "another application's sound is in the recording";
}

TEST(OneAppAudio, AnAppThatPlaysNothingIsNotRunning)
{
    require_audio_server();
    struct Case {
        const char* name;
        std::vector<std::string> playing;
    };
    const Case cases[] = {
        {"nothing plays", {}},
        {"another application plays", {"application.process.binary=firefox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TonePlayer> tone;
        if (!c.playing.empty()) {
            tone.emplace(TonePlayer::Options{.frequency = 880, .properties = c.playing, .sink = ""});
            start_tone(*tone);
        }
        std::atomic<int> samples = 0;
        // The microphone is asked for as well and could deliver on its own. A missing application
        // must still fail the whole start, without a single sample handed on.
        const auto stream = AudioStream::start({.system_audio = OneApp{"us.zoom.xos"}, .microphone = true},
            [&samples](TrackKind, const pellix_sample&) { ++samples; });
        ASSERT_FALSE(stream);
        EXPECT_EQ(stream.error().kind(), ErrorKind::NotFound);
        EXPECT_EQ(stream.error().message(), "us.zoom.xos is not running");
        EXPECT_EQ(samples, 0);
    }
}

TEST(MicrophoneAudio, RecordsTheDefaultInputAsMono)
{
    require_audio_server();
    // With no system audio asked for, a sample of any other track fails the kind check in
    // expect_track().
    const auto received = record({.system_audio = std::nullopt, .microphone = true});
    expect_track(received, TrackKind::Microphone, 1);
    // The test server's input is a null source: silence, but timed like any other.
    for (const Received& r : received) {
        for (const float value : r.samples)
            ASSERT_EQ(value, 0.0f);
    }
}

TEST(MicrophoneAudio, RecordsTheToneOfTheDefaultInput)
{
    require_audio_server();
    // Lives to the end of the test, so the tone keeps playing into the input while record()
    // listens.
    const ToneInput input;
    ASSERT_TRUE(input.ready()) << "the tone input could not be set up";
    start_tone(input.tone());
    const auto received = record({.system_audio = std::nullopt, .microphone = true});
    expect_track(received, TrackKind::Microphone, 1);
    expect_near_real_time(received);
    const auto signal = first_channel(received, settle_seconds);
    const double a = tone_power(signal, 440);
    EXPECT_GT(a, 1e-3) << "no tone was heard";
    EXPECT_GT(a, clearly_louder * tone_power(signal, 880));
}

TEST(AudioStreamStop, NoCallbackRunsAfterStopAndTheStreamStartsAgain)
{
    require_audio_server();
    std::atomic<int> running = 0;
    std::atomic<int> calls = 0;
    // Slow callbacks, so that stop() mostly arrives while one runs.
    const auto slow = [&](TrackKind, const pellix_sample&) {
        // Raised first and lowered last, so a value of 0 after stop() means that no callback is
        // still inside this body.
        ++running;
        std::this_thread::sleep_for(1ms);
        ++calls;
        --running;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto stream = AudioStream::start({.system_audio = AllApps{}, .microphone = true}, slow);
        ASSERT_TRUE(stream) << stream.error().display();
        // The counter runs on through both rounds, so each round measures from its own starting
        // value.
        const int before = calls;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (calls < before + 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GE(calls, before + 20) << "the stream delivered too little";
        ASSERT_TRUE((*stream)->stop());
        EXPECT_EQ(running, 0);
        // A callback that started after stop() returned would raise the count during the following
        // 200 ms.
        const int stopped_at = calls;
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(calls, stopped_at);
        EXPECT_TRUE((*stream)->stop()) << "stopping again does nothing";
    }
}

TEST(AudioStreamStop, IsRefusedFromTheStreamsOwnCallback)
{
    require_audio_server();
    std::atomic<AudioStream*> self = nullptr;
    std::optional<pellix_core::Result<void>> from_callback;
    std::atomic<bool> tried = false;
    auto stream = AudioStream::start({.system_audio = std::nullopt, .microphone = true},
        [&](TrackKind, const pellix_sample&) {
            // Callbacks can run before start() has returned and the pointer is set; those find
            // null and do nothing.
            AudioStream* s = self;
            if (s != nullptr && !tried) {
                // The result is stored before the flag is raised, and the test reads it only after
                // seeing the flag. That order is what lets a plain optional pass between the
                // threads.
                from_callback = s->stop();
                tried = true;
            }
        });
    ASSERT_TRUE(stream) << stream.error().display();
    self = stream->get();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!tried && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(tried);
    ASSERT_TRUE(from_callback.has_value());
    ASSERT_FALSE(*from_callback);
    EXPECT_EQ(from_callback->error().message(), "audio capture cannot be stopped from its own callback");
    // The refused attempt must leave the stream in a state that can still be stopped from outside.
    EXPECT_TRUE((*stream)->stop());
}

TEST(AudioStreamFailure, ALostServerIsReportedOnceAndEndsTheSamples)
{
    // A server of the test's own, because stopping the shared one would break the other tests.
    PrivateAudioServer server;
    ASSERT_FALSE(server.address().empty()) << "the private audio server did not start";
    // PulseAudio clients read this variable to find their server, so it has to be set before the
    // stream starts.
    const ScopedEnvironment address("PULSE_SERVER", server.address());

    std::mutex mutex;
    std::vector<std::string> reasons;
    int samples = 0;
    int samples_at_stop = -1;
    auto stream = AudioStream::start({.system_audio = AllApps{}, .microphone = false},
        [&](TrackKind, const pellix_sample&) {
            const std::lock_guard lock(mutex);
            ++samples;
        },
        [&](std::string reason) {
            const std::lock_guard lock(mutex);
            reasons.push_back(std::move(reason));
            // Freezes the count at the moment of the notice; a sample delivered later makes the
            // final comparison fail.
            samples_at_stop = samples;
        });
    ASSERT_TRUE(stream) << stream.error().display();
    std::this_thread::sleep_for(200ms);
    server.stop();

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (bool reported = false; !reported && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
        // Taken after the sleep and released at the end of each pass, so the callbacks can get the
        // mutex in between.
        const std::lock_guard lock(mutex);
        reported = !reasons.empty();
    }
    // Leaves time for a second notice or a late sample to show up.
    std::this_thread::sleep_for(200ms);
    // Comes before the lock below: a callback waiting for that mutex could not finish while stop()
    // waits for the callback.
    ASSERT_TRUE((*stream)->stop());
    const std::lock_guard lock(mutex);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(reasons.front().empty());
    EXPECT_EQ(samples, samples_at_stop) << "samples arrived after the stop notice";
}

} // namespace
} // namespace pellix_capture::stream
