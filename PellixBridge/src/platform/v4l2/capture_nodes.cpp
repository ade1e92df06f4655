#include "platform/v4l2/capture_nodes.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pellix_bridge::platform::v4l2 {
namespace {

enum class NodeAccess { Capture, NotCapture, Refused };

bool can_capture(int descriptor)
{
    v4l2_capability capability{};
    if (ioctl(descriptor, VIDIOC_QUERYCAP, &capability) != 0)
        return false;
    // A camera also has metadata nodes, which open fine but deliver no pictures.
    std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps
                                                                              : capability.capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

NodeAccess node_access(const std::filesystem::path& node)
{
    // Non-blocking, so that a busy device answers at once instead of holding the probe.
    int descriptor = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno == EACCES || errno == EPERM ? NodeAccess::Refused : NodeAccess::NotCapture;
    bool capture = can_capture(descriptor);
    ::close(descriptor);
    return capture ? NodeAccess::Capture : NodeAccess::NotCapture;
}

} // namespace

CameraAccess camera_access(const std::filesystem::path& device_folder)
{
    std::error_code error;
    bool refused = false;
    // Increments with an error code: a folder that cannot be listed means no camera, not a throw.
    for (std::filesystem::directory_iterator entry(device_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->path().filename().string().starts_with("video"))
            continue;
        NodeAccess access = node_access(entry->path());
        if (access == NodeAccess::Capture)
            return CameraAccess::Usable;
        refused = refused || access == NodeAccess::Refused;
    }
    return refused ? CameraAccess::Refused : CameraAccess::None;
}

} // namespace pellix_bridge::platform::v4l2
