#pragma once

// A real camera: its V4L2 node read through libavdevice, decoded and converted to NV12.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/capture_source.hpp"

namespace pellix_bridge::devices {

enum class OpenFailure {
    // This user may not open the node.
    Refused,
    // Another program is capturing from the camera.
    Busy,
    Other,
};

struct V4l2OpenError {
    OpenFailure failure = OpenFailure::Other;
    std::string message; // the system's text for the failed call
};

// Opens `node`, which must come from the device listing: it is opened only as a V4L2 device
// through the file protocol, never as a URL or a file of another format.
std::expected<std::unique_ptr<CaptureSource>, V4l2OpenError> open_v4l2_source(const std::filesystem::path& node);

} // namespace pellix_bridge::devices
