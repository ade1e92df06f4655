/*
 * Tests device capture, key monitoring and the device, dimension and cursor queries against fake
 * module functions. The fakes record their arguments in one shared FakeCalls, and those that
 * return text answer with the reply given to reset(). Much of the checking is about lifetime: a
 * shared_ptr token copied into a closure shows by its use count whether the closure is still
 * alive. Stop counts show whether the module was stopped exactly when it should be.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_module.hpp"
#include "pellix_macos_bridge/capture.hpp"

namespace pellix_macos_bridge::ffi {
namespace {

using pellix_core::ErrorKind;
using testing::fake_api;
using testing::fake_issue;
using testing::fake_module;
using testing::reset_fake_module;

// What the fake capture and key functions were asked.
struct FakeCalls {
    std::string request;
    pellix_sample_fn callback = nullptr;
    void* context = nullptr;
    std::vector<std::intptr_t> stops;
    int samples_delivered_at_stop = 0;
    std::string dimensions_id;
    int dimensions_calls = 0;
    bool keys_answer = true;
    std::vector<void*> key_contexts;
    int keys_stops = 0;
};

// The fakes are plain function pointers, and some take no context, so they share their record
// through this static.
FakeCalls& calls()
{
    static FakeCalls state;
    return state;
}

char* fake_capture_start(const char* request, pellix_sample_fn callback, void* context)
{
    calls().request = request;
    calls().callback = callback;
    calls().context = context;
    return fake_issue();
}

// Delivers one more sample while stopping, as a capture whose last frame is in flight would; the
// cell must still be alive then.
void fake_capture_stop(std::intptr_t handle)
{
    const pellix_sample sample{};
    // Uses the pair saved by fake_capture_start, so a start has to be recorded first. A context
    // freed before the stop would be used here after its end.
    calls().callback(0, &sample, calls().context);
    ++calls().samples_delivered_at_stop;
    calls().stops.push_back(handle);
}

char* fake_device_dimensions(const char* id)
{
    calls().dimensions_id = id;
    ++calls().dimensions_calls;
    return fake_issue();
}

bool fake_keys_start(pellix_key_fn, void* context)
{
    // The callback is ignored because the tests send no keys; the contexts are kept to tell one
    // monitor from another.
    calls().key_contexts.push_back(context);
    return calls().keys_answer;
}

void fake_keys_stop()
{
    ++calls().keys_stops;
}

BridgeApi capture_api()
{
    BridgeApi api = fake_api();
    api.capture_start = &fake_capture_start;
    api.capture_stop = &fake_capture_stop;
    api.device_dimensions = &fake_device_dimensions;
    // The two calls without arguments have nothing to record, so the function that issues the
    // reply serves them directly.
    api.capture_devices = &fake_issue;
    api.cursor_sprites = &fake_issue;
    api.keys_start = &fake_keys_start;
    api.keys_stop = &fake_keys_stop;
    return api;
}

void reset(std::optional<std::string> reply)
{
    reset_fake_module(std::move(reply));
    // Also clears the saved callback and context. No capture may be alive at this point, since its
    // later stop would call a null callback.
    calls() = FakeCalls{};
}

// Compares what the module handed out with what it got back; a leaked reply or a second release
// makes the two differ.
void expect_each_reply_released_once()
{
    EXPECT_EQ(fake_module().released, fake_module().issued);
}

TEST(StartDeviceCapture, SendsTheRequestAndStopsBeforeFreeingTheClosure)
{
    reset(R"({"handle":3})");
    // The test holds one reference and the closure a second, so a count of 2 means the closure
    // lives and 1 means it has been destroyed.
    auto token = std::make_shared<int>(0);
    int samples = 0;
    {
        auto capture = start_device_capture(capture_api(), "cam-1", {.system_audio = true, .microphone = false},
            [token, &samples](TrackKind kind, const pellix_sample&) {
                // The fake sends kind code 0, which the trampoline turns into Screen.
                EXPECT_EQ(kind, TrackKind::Screen);
                ++samples;
            });
        ASSERT_TRUE(capture.has_value()) << capture.error().display();
        EXPECT_EQ(capture->handle(), 3);
        // The whole text is compared, so member names and their order count; the system_audio
        // option travels as "deviceAudio".
        EXPECT_EQ(calls().request, R"({"deviceId":"cam-1","deviceAudio":true,"microphone":false})");
        EXPECT_EQ(calls().callback, &sample_trampoline);

        // Moving the handle moves the one stop with it.
        DeviceCapture moved = std::move(*capture);
        EXPECT_TRUE(calls().stops.empty());
        // Still one closure after the move: it was neither copied nor freed when ownership passed
        // to the new handle.
        EXPECT_EQ(token.use_count(), 2);
    }
    // Two DeviceCapture objects were destroyed at the end of the block, yet the moved-from one did
    // not stop, leaving a single stop for handle 3.
    EXPECT_EQ(calls().stops, (std::vector<std::intptr_t>{3}));
    // The one sample is the one sent from within the stop, which proves that the closure outlived
    // that call.
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(token.use_count(), 1);
    expect_each_reply_released_once();
}

TEST(StartDeviceCapture, AFailedStartLeavesNoClosureAndNeverStops)
{
    struct Case {
        std::string name;
        std::optional<std::string> reply;
        ErrorKind kind;
        std::string message;
    };
    // An error text wins over a handle beside it, and handle 1 is then not stopped. An "error"
    // that is not text, such as 7, is not taken as the module's message, so decoding goes on and
    // reports the missing handle. A handle of 1.5 is refused rather than rounded.
    const Case cases[] = {
        {"nothing", std::nullopt, ErrorKind::Platform, "bridge returned nothing"},
        {"error object", R"({"error":"Device not found. Is it connected and unlocked?"})", ErrorKind::Platform,
            "Device not found. Is it connected and unlocked?"},
        {"error beside a handle", R"({"handle":1,"error":"invalid capture request"})", ErrorKind::Platform,
            "invalid capture request"},
        {"fractional handle", R"({"handle":1.5})", ErrorKind::Serialization,
            "invalid type: floating point `1.5`, expected i64"},
        {"missing handle", R"({"error":7})", ErrorKind::Serialization, "missing field `handle`"},
        {"not JSON", "started", ErrorKind::Serialization,
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: 's'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        auto token = std::make_shared<int>(0);
        auto capture = start_device_capture(capture_api(), "cam-1", {.system_audio = false, .microphone = true},
            [token](TrackKind, const pellix_sample&) {});
        ASSERT_FALSE(capture.has_value());
        EXPECT_EQ(capture.error().kind(), c.kind);
        EXPECT_EQ(capture.error().message(), c.message);
        EXPECT_TRUE(calls().stops.empty());
        // Checked while the failed result is still in scope, so the closure has to be freed by the
        // failed start itself.
        EXPECT_EQ(token.use_count(), 1);
        expect_each_reply_released_once();
    }
}

// A handle is any signed integer: -1 does not mean failure and has to be stopped like any other.
TEST(StartDeviceCapture, AcceptsANegativeHandle)
{
    reset(R"({"handle":-1})");
    {
        auto capture = start_device_capture(capture_api(), "dev", {}, [](TrackKind, const pellix_sample&) {});
        ASSERT_TRUE(capture.has_value()) << capture.error().display();
        EXPECT_EQ(capture->handle(), -1);
    }
    EXPECT_EQ(calls().stops, (std::vector<std::intptr_t>{-1}));
}

TEST(DeviceDimensions, ReadsUnsignedSizesAndRefusesNulIds)
{
    struct Case {
        std::string name;
        std::string id;
        std::optional<std::string> reply;
        // Holds the expected size on success; nullopt means the case has to fail with the message
        // below.
        std::optional<PixelSize> size;
        std::string message;
    };
    const Case cases[] = {
        {"size", "iphone", R"({"width":1170,"height":2532})", PixelSize{1170, 2532}, ""},
        {"missing height", "iphone", R"({"width":1170})", std::nullopt, "missing field `height`"},
        {"negative", "iphone", R"({"width":-2,"height":2})", std::nullopt,
            "invalid value: integer `-2`, expected u64"},
        {"fractional", "iphone", R"({"width":2.5,"height":2})", std::nullopt,
            "invalid type: floating point `2.5`, expected u64"},
        {"module error", "gone", R"({"error":"device not found"})", std::nullopt, "device not found"},
        {"NUL in id", std::string("cam\0x", 5), R"({"width":1,"height":1})", std::nullopt, "bad device id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.reply);
        // Passed as a C string, the id with a NUL would be cut to "cam" and could name another
        // device.
        const auto size = device_dimensions(capture_api(), c.id);
        if (c.size) {
            ASSERT_TRUE(size.has_value()) << size.error().display();
            EXPECT_EQ(*size, *c.size);
            EXPECT_EQ(calls().dimensions_id, c.id);
        } else {
            ASSERT_FALSE(size.has_value());
            EXPECT_EQ(size.error().message(), c.message);
        }
        // The NUL-holding id never reaches the module.
        EXPECT_EQ(calls().dimensions_calls, c.id.find('\0') == std::string::npos ? 1 : 0);
        expect_each_reply_released_once();
    }
}

// Even when the module answers false, it gets one stop call, and the closure is freed instead of
// being kept for a monitor that does not exist.
TEST(KeyMonitor, ARefusedStartStopsOnceAndGivesNone)
{
    reset(std::nullopt);
    calls().keys_answer = false;
    auto token = std::make_shared<int>(0);
    EXPECT_FALSE(start_key_monitor(capture_api(), [token](std::string_view) {}).has_value());
    EXPECT_EQ(calls().keys_stops, 1);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(KeyMonitor, OnlyTheCurrentMonitorStopsTheModule)
{
    reset(std::nullopt);
    auto first = start_key_monitor(capture_api(), [](std::string_view) {});
    ASSERT_TRUE(first.has_value());
    auto second = start_key_monitor(capture_api(), [](std::string_view) {});
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(calls().key_contexts.size(), 2u);
    // Each monitor has a context of its own, so the second start does not reuse the first one's
    // closure.
    EXPECT_NE(calls().key_contexts[0], calls().key_contexts[1]);

    // The first recording's monitor dropped late must not stop the second one's.
    first.reset();
    EXPECT_EQ(calls().keys_stops, 0);
    // The second monitor is the current one, so dropping it brings the count from 0 to 1.
    second.reset();
    EXPECT_EQ(calls().keys_stops, 1);
}

TEST(CaptureDevices, ReadsBothListsInOrder)
{
    reset(R"({"cameras":[{"id":"usb-1","name":"HD Camera"},{"id":"usb-2","name":"Desk"}],"devices":[]})");
    const auto devices = capture_devices(capture_api());
    ASSERT_TRUE(devices.has_value()) << devices.error().display();
    ASSERT_EQ(devices->cameras.size(), 2u);
    EXPECT_EQ(devices->cameras[1].name, "Desk");
    EXPECT_TRUE(devices->devices.empty());

    // An empty "devices" list was fine above, but a missing one fails the reply, even though
    // "cameras" can be read.
    reset(R"({"cameras":[]})");
    const auto partial = capture_devices(capture_api());
    ASSERT_FALSE(partial.has_value());
    EXPECT_EQ(partial.error().message(), "missing field `devices`");
    expect_each_reply_released_once();
}

TEST(CursorSprites, OneIncompleteSpriteFailsTheWholeReply)
{
    reset(R"({"sprites":[{"kind":"arrow","png":"iVBO","hotX":1,"hotY":2,"width":17,"height":23}]})");
    const auto sprites = cursor_sprites(capture_api());
    ASSERT_TRUE(sprites.has_value()) << sprites.error().display();
    ASSERT_EQ(sprites->size(), 1u);
    EXPECT_EQ((*sprites)[0].hot_y, 2.0);

    // The first sprite is complete and the second lacks only hotY. The result is an error and not
    // a list of one, so a caller never gets a silently shortened set.
    reset(R"({"sprites":[{"kind":"arrow","png":"iVBO","hotX":1,"hotY":2,"width":17,"height":23},)"
          R"({"kind":"ibeam","png":"iVBO","hotX":1,"width":9,"height":18}]})");
    const auto incomplete = cursor_sprites(capture_api());
    ASSERT_FALSE(incomplete.has_value());
    EXPECT_EQ(incomplete.error().kind(), ErrorKind::Serialization);
    EXPECT_EQ(incomplete.error().message(), "missing field `hotY`");

    reset(std::nullopt);
    EXPECT_EQ(cursor_sprites(capture_api()).error().message(), "bridge returned nothing");
    expect_each_reply_released_once();
}

TEST(CaptureCalls, AModuleWithoutTheFunctionsFailsPlainly)
{
    reset(R"({"handle":1})");
    // The base table without the functions that capture_api() adds.
    const BridgeApi bare = fake_api();
    const auto capture = start_device_capture(bare, "cam", {}, [](TrackKind, const pellix_sample&) {});
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error().kind(), ErrorKind::Platform);
    EXPECT_EQ(capture.error().message(), "the media module does not provide pellix_capture_start");
    EXPECT_EQ(device_dimensions(bare, "cam").error().message(),
        "the media module does not provide pellix_device_dimensions");
    // The result is merely empty here, with no error text to compare.
    EXPECT_FALSE(start_key_monitor(bare, [](std::string_view) {}).has_value());
    // This call returns a plain number, so a missing function shows as -1.
    EXPECT_EQ(cursor_kind(bare), -1);
    // No reply was issued, although one had been prepared: the failures arose before any fake was
    // reached.
    EXPECT_TRUE(fake_module().issued.empty());
}

} // namespace
} // namespace pellix_macos_bridge::ffi
