// The microphone of a device recording (read by the native module) and of a display recording
// (read by the capture's audio stream) go through the same audio-server layer and timeline: the
// same sound must land at the same host time in both.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_capture/stream/audio_stream.hpp"
#include "pellix_core/time/host_clock.hpp"
#include "pellix_macos_bridge/capture.hpp"
#include "stream/audio_check.hpp"
#include "support/pulse/test_audio.hpp"

namespace pellix_capture::stream {
namespace {

using namespace std::chrono_literals;
using pellix_platform::pulse::testing::require_audio_server;
using pellix_platform::pulse::testing::ScopedEnvironment;
using pellix_platform::pulse::testing::ToneInput;
using pellix_platform::pulse::testing::wait_for_sink_input;
using testing::Received;
using testing::SampleLog;

constexpr std::int64_t ms = 1'000'000;
// The test's microphone is an output's monitor. Both streams read each chunk within a millisecond
// or two of each other and are anchored at their first read, which the audio server, starved on a
// machine loaded far past its cores, can hand over some 20-35 ms late for one stream and not the
// other; the timeline settles that in the stream's first second. Measured with eight busy loops
// beside the usual load: 0-3 ms apart. A rule that took the monitor's first latency estimate (some
// 700 ms, then falling) at its word would leave each stream early by up to 50 ms, by a different
// amount in each.
constexpr std::int64_t same_place_ns = 20 * ms;
// The test tone's amplitude is 0.5; silence from the test's null input is exactly zero.
constexpr float sound_level = 0.05f;

// The host time of the first frame louder than silence.
std::optional<std::int64_t> first_sound_ns(const std::vector<Received>& received)
{
    for (const Received& r : received) {
        for (std::size_t frame = 0; frame * r.channels < r.samples.size(); ++frame) {
            if (std::abs(r.samples[frame * r.channels]) > sound_level)
                return r.pts_ns + static_cast<std::int64_t>(frame) * 1'000'000'000 / r.sample_rate;
        }
    }
    return std::nullopt;
}

TEST(MicrophoneTiming, ADeviceRecordingAndADisplayRecordingPlaceTheSameSoundAlike)
{
    require_audio_server();
    const ScopedEnvironment devices("PELLIX_TEST_DEVICES", "1");
    ToneInput input(std::nullopt);
    ASSERT_TRUE(input.ready()) << "the tone input could not be set up";

    // Both streams open at the same moment: a monitor's first latency estimate, which places the
    // rest of its sound, depends on what else records from it, and that is not the rule's doing.
    SampleLog display_log;
    auto opening_display = std::async(std::launch::async, [&display_log] {
        return AudioStream::start({.system_audio = std::nullopt, .microphone = true}, display_log.callback());
    });
    SampleLog device_log;
    const AudioSampleFn keep_device = device_log.callback();
    auto device = pellix_macos_bridge::ffi::start_device_capture(pellix_macos_bridge::ffi::BridgeApi::linked(),
        "pellix-test-device", {.system_audio = false, .microphone = true},
        [keep_device](TrackKind kind, const pellix_sample& sample) {
            if (kind == TrackKind::Microphone)
                keep_device(kind, sample);
        });
    auto display = opening_display.get();
    ASSERT_TRUE(display) << display.error().display();
    ASSERT_TRUE(device) << device.error().display();
    // Both have recorded silence for a while, so neither timeline is at its first chunk.
    ASSERT_TRUE(display_log.wait_for_seconds(0.5, 10s));
    ASSERT_TRUE(device_log.wait_for_seconds(0.5, 10s));

    const std::int64_t played_ns = pellix_core::time::host_time_ns();
    input.play(440);
    ASSERT_NE(input.tone().pid(), 0) << "pacat could not be started";
    ASSERT_TRUE(wait_for_sink_input(input.tone().pid(), 10s)) << "the tone's stream never reached the server";
    std::this_thread::sleep_for(1s);
    const std::int64_t heard_by_ns = pellix_core::time::host_time_ns();
    {
        // Dropping the capture stops it.
        const pellix_macos_bridge::ffi::DeviceCapture stopped = std::move(*device);
    }
    ASSERT_TRUE((*display)->stop());

    const std::optional<std::int64_t> on_display = first_sound_ns(display_log.received());
    const std::optional<std::int64_t> on_device = first_sound_ns(device_log.received());
    ASSERT_TRUE(on_display) << "the display recording heard no tone";
    ASSERT_TRUE(on_device) << "the device recording heard no tone";
    EXPECT_LE(std::abs(*on_display - *on_device), same_place_ns)
        << "display " << (*on_display - played_ns) / ms << " ms, device " << (*on_device - played_ns) / ms
        << " ms after the tone was started";
    // Neither before the tone was started nor after it had been heard for a second.
    for (const std::int64_t landed : {*on_display, *on_device}) {
        EXPECT_GE(landed, played_ns - 20 * ms);
        EXPECT_LT(landed, heard_by_ns);
    }
}

} // namespace
} // namespace pellix_capture::stream
