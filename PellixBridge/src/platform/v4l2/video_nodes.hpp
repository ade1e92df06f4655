#pragma once

// The cameras the kernel offers as V4L2 video capture nodes. Metadata and output nodes of the same
// camera are left out: they open fine but deliver no pictures.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pellix_bridge::platform::v4l2 {

struct VideoNode {
    std::filesystem::path path; // the node under /dev, e.g. /dev/video0
    // Stable across reboots and renumbering: the node's /dev/v4l/by-id name, else the bus it hangs
    // on (bus_info). Unique within one listing.
    std::string id;
    std::string name; // the driver's card name
    std::uint32_t width = 0; // pixels of the current format; 0 when the node is not readable
    std::uint32_t height = 0;
    // The node exists but this user may not open it (not in the group owning it).
    bool refused = false;
};

// The capture nodes among the "video*" entries of `device_folder` (the system's is /dev), in node
// order; `by_id_folder` (the system's is /dev/v4l/by-id) names them. A node this user may not open
// is listed as refused when the kernel reports it as the first node of its device, with the name
// sysfs gives; its size is unknown.
std::vector<VideoNode> list_video_nodes(const std::filesystem::path& device_folder,
    const std::filesystem::path& by_id_folder, const std::filesystem::path& sysfs_folder);

// The system's nodes: /dev, /dev/v4l/by-id, /sys/class/video4linux.
std::vector<VideoNode> list_system_video_nodes();

} // namespace pellix_bridge::platform::v4l2
