#pragma once

// Whether this user may open a camera: the video device nodes as the kernel offers them.

#include <filesystem>

namespace pellix_bridge::platform::v4l2 {

enum class CameraAccess {
    // Some node opened read-write and can capture video.
    Usable,
    // Nodes exist but opening them was refused (the user is not in the group that owns them).
    Refused,
    None,
};

// Looks at the "video*" entries of `device_folder` (the system's is /dev).
CameraAccess camera_access(const std::filesystem::path& device_folder);

} // namespace pellix_bridge::platform::v4l2
