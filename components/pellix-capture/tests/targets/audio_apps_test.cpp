/*
 * Plays a tone in another process under Zoom's identity and opens a playback stream in the test
 * process itself, then checks that apps_with_audio() reports the first exactly once and leaves the
 * second out. The order matters: both streams have to exist before the listing is taken, or the
 * second check would pass for nothing.
 */
#include "pellix_capture/targets/audio_apps.hpp"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include "support/pulse/test_audio.hpp"

namespace pellix_capture::targets {
namespace {

using namespace std::chrono_literals;
using pellix_core::domain::capture::AudioAppInfo;
using pellix_platform::pulse::testing::require_audio_server;
using pellix_platform::pulse::testing::TonePlayer;
using pellix_platform::pulse::testing::wait_for_sink_input;

struct FreeSimple {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

TEST(AppsWithAudio, ListsWhoPlaysByIdentityButNotThisProcess)
{
    require_audio_server();
    const TonePlayer zoom({.frequency = 440, .properties = {"application.process.binary=zoom", "application.name=Zoom"},
        .sink = ""});
    ASSERT_NE(zoom.pid(), 0);
    ASSERT_TRUE(wait_for_sink_input(zoom.pid(), 10s));
    // A stream of this process, with an identity of its own that must not be listed.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    int error = 0;
    // pa_simple_new returns only when the stream is ready or has failed, so this stream needs no
    // wait of its own.
    const std::unique_ptr<pa_simple, FreeSimple> own(pa_simple_new(
        nullptr, "pellix-own-stream", PA_STREAM_PLAYBACK, nullptr, "own", &spec, nullptr, nullptr, &error));
    ASSERT_NE(own, nullptr) << "error " << error;

    const auto apps = apps_with_audio();
    ASSERT_TRUE(apps) << apps.error().display();
    EXPECT_EQ(std::ranges::count(*apps, AudioAppInfo{"us.zoom.xos", "Zoom"}), 1);
    // Matching on the name alone catches the stream whatever bundle id it would be given.
    EXPECT_EQ(std::ranges::count(*apps, "pellix-own-stream", &AudioAppInfo::name), 0);
}

} // namespace
} // namespace pellix_capture::targets
