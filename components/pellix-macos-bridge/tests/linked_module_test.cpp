// The client against the real module it is linked with, through its synthetic test devices.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "pellix_macos_bridge/capture.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

// Sets the variable before the test body makes its first module call and removes it afterwards.
// The environment belongs to the whole process, so tests outside this fixture would otherwise see
// it too.
class LinkedTestDevices : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("PELLIX_TEST_DEVICES", "1", 1); }
    void TearDown() override { ::unsetenv("PELLIX_TEST_DEVICES"); }
};

TEST_F(LinkedTestDevices, ListsMeasuresAndCapturesTheTestDevices)
{
    const BridgeApi api = BridgeApi::linked();
    EXPECT_TRUE(query_bridge_version(api).starts_with("PellixBridge 0.1.0 on Linux "));

    const auto devices = capture_devices(api);
    ASSERT_TRUE(devices.has_value()) << devices.error().display();
    // These stop the test on a wrong count, as the code below indexes element 0 of both lists.
    ASSERT_EQ(devices->cameras.size(), 1u);
    ASSERT_EQ(devices->devices.size(), 1u);

    const auto size = device_dimensions(api, devices->devices[0].id);
    ASSERT_TRUE(size.has_value()) << size.error().display();
    EXPECT_EQ(*size, (PixelSize{1179, 2556}));
    EXPECT_EQ(device_dimensions(api, "no-such-device").error().message(), "device not found");

    // Frames arrive while this thread sleeps, so the counters are atomic. They are declared
    // outside the block below because the closure refers to them until the capture is gone.
    std::atomic<int> frames = 0;
    std::atomic<bool> only_screen = true;
    {
        auto capture = start_device_capture(api, devices->cameras[0].id, {},
            [&](TrackKind kind, const pellix_sample& sample) {
                only_screen = only_screen && kind == TrackKind::Screen && sample.media_type == PELLIX_MEDIA_VIDEO;
                ++frames;
            });
        ASSERT_TRUE(capture.has_value()) << capture.error().display();
        // Waits at most 100 times 20 ms, about 2 seconds; on a timeout the check for 3 frames
        // below fails instead of the test hanging.
        for (int waited = 0; frames < 3 && waited < 100; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Dropping the handle stopped the module before the closure went.
    const int after_stop = frames;
    // Gives a capture that is still running time to raise the count past after_stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GE(after_stop, 3);
    EXPECT_EQ(frames, after_stop);
    EXPECT_TRUE(only_screen);

    const auto refused = start_device_capture(api, "no-such-device", {}, [](TrackKind, const pellix_sample&) {});
    ASSERT_FALSE(refused.has_value());
    // The same unknown id gives "device not found" from device_dimensions; starting a capture has
    // a longer text of its own.
    EXPECT_EQ(refused.error().message(), "Device not found. Is it connected and unlocked?");
}

} // namespace
} // namespace pellix_macos_bridge::ffi
