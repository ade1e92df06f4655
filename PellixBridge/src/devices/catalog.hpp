#pragma once

// The cameras and devices that can be captured, listed afresh on every call. Ids from outside are
// only ever looked up in such a listing: an id is never opened as a path or URL itself.
//
// With PELLIX_TEST_DEVICES=1 in the environment the listing also holds two synthetic sources, so
// that the whole capture path runs where there is no camera and no cable-connected device: the
// camera "pellix-test-camera" (1280×720 at 30 fps) and the device "pellix-test-device" (an odd
// 1179×2556 at 30 fps, with a 440 Hz tone as its own audio). PELLIX_TEST_CAMERA_FAIL_AFTER=<n> makes
// the synthetic camera end its capture after n frames, as an unplugged camera does.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devices/synthetic_source.hpp"
#include "platform/v4l2/video_nodes.hpp"

namespace pellix_bridge::devices {

inline constexpr std::string_view test_devices_variable = "PELLIX_TEST_DEVICES";
inline constexpr std::string_view camera_failure_variable = "PELLIX_TEST_CAMERA_FAIL_AFTER";
inline constexpr std::string_view synthetic_camera_id = "pellix-test-camera";
inline constexpr std::string_view synthetic_device_id = "pellix-test-device";

enum class DeviceGroup {
    Camera,
    // A cable-connected phone or tablet screen; on Linux only the synthetic one exists.
    Device,
};

struct CaptureDevice {
    std::string id;
    std::string name;
    DeviceGroup group = DeviceGroup::Camera;
    std::variant<platform::v4l2::VideoNode, SyntheticSpec> source;
};

std::vector<CaptureDevice> list_capture_devices();

std::optional<CaptureDevice> find_capture_device(std::string_view id);

// {"cameras":[{"id","name"}],"devices":[{"id","name"}]}.
std::string devices_reply();

// {"width","height"} in pixels, or {"error":"device not found"}; for a camera this user may not
// open, whose size cannot be read, the camera-access error.
std::string dimensions_reply(const char* device_id);

} // namespace pellix_bridge::devices
