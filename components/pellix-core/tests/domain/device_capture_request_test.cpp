/*
 * Checks which JSON is accepted as a capture request and what is written for one. The first test
 * reads texts through json::from_value_text and compares the compact form written back, or the
 * error message. The second builds a request from AudioTracks and takes it through json::to_text
 * and json::from_text.
 */
#include "pellix_core/domain/device_capture_request.hpp"

#include <string_view>

#include <gtest/gtest.h>

#include "pellix_core/domain/device_capture_request_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::domain::capture {
namespace {

// The module reads the request as a parsed value (keys in byte order, the last duplicate
// winning), so these rows are read that way.
TEST(DeviceCaptureRequest, ReadsAsTheModuleTakesIt)
{
    struct Case {
        std::string_view name;
        std::string_view input;
        std::string_view expected; // the compact form read back, or the error's message
    };
    // Leaving a flag out and setting it to null are different things: the first reads as false,
    // the second is refused. `deviceId` has no default, so its absence is an error.
    const Case cases[] = {
        {"both flags", R"({"deviceId":"pellix-test-device","deviceAudio":true,"microphone":true})",
            R"({"deviceId":"pellix-test-device","deviceAudio":true,"microphone":true})"},
        {"missing flags are false", R"({"deviceId":"cam"})",
            R"({"deviceId":"cam","deviceAudio":false,"microphone":false})"},
        {"other keys are ignored", R"({"deviceId":"cam","microphone":true,"extra":[1]})",
            R"({"deviceId":"cam","deviceAudio":false,"microphone":true})"},
        {"the last of equal keys wins", R"({"deviceId":"a","deviceId":"b"})",
            R"({"deviceId":"b","deviceAudio":false,"microphone":false})"},
        // refused: the module answers "invalid capture request" for each
        {"no device", R"({"microphone":true})", "missing field `deviceId`"},
        {"a flag of another type", R"({"deviceId":"cam","deviceAudio":1})",
            "invalid type: integer `1`, expected a boolean"},
        {"a null flag", R"({"deviceId":"cam","microphone":null})",
            "invalid type: null, expected a boolean"},
        {"a device id of another type", R"({"deviceId":7})",
            "invalid type: integer `7`, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = json::from_value_text<DeviceCaptureRequest>(c.input);
        // Success and failure share the `expected` column, yet a row that lands on the wrong side
        // still fails, because an error message is then compared with JSON or the other way round.
        if (!read) {
            EXPECT_EQ(read.error().message(), c.expected);
            continue;
        }
        auto written = json::to_text(*read);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, c.expected);
    }
}

TEST(DeviceCaptureRequest, CarriesTheAudioTracksAsked)
{
    // The two tracks differ so that swapped flags would show; `system_audio` is the one written as
    // `deviceAudio`.
    const AudioTracks tracks{.system_audio = true, .microphone = false};
    const DeviceCaptureRequest request = DeviceCaptureRequest::of("usb-1", tracks);
    auto written = json::to_text(request);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, R"({"deviceId":"usb-1","deviceAudio":true,"microphone":false})");
    EXPECT_EQ(json::from_text<DeviceCaptureRequest>(*written), request);
}

} // namespace
} // namespace pellix_core::domain::capture
