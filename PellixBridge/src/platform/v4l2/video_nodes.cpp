/*
 * Finds the numbered video nodes of a folder, opens each in numeric order and keeps those whose
 * driver reports video capture. When opening is denied, sysfs attributes stand in for what the
 * driver would have said. An id starts as the bus text or empty, is replaced by a by-id name if
 * one resolves to the node, and is made unique last. Folders are walked with error codes, so one
 * that is missing or unreadable yields fewer results instead of an exception.
 */
#include "platform/v4l2/video_nodes.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pellix_bridge::platform::v4l2 {
namespace {

namespace fs = std::filesystem;

// Sole owner of a file descriptor: copying is deleted so that it is closed once. It may hold the
// negative value of a failed open, which is not closed.
class Descriptor {
public:
    explicit Descriptor(int value)
        : m_value(value)
    {
    }
    ~Descriptor()
    {
        if (m_value >= 0)
            ::close(m_value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_value; }

private:
    int m_value;
};

// Fixed-size, possibly unterminated byte fields of the V4L2 structs.
template <std::size_t Size>
std::string field_text(const std::uint8_t (&bytes)[Size])
{
    const auto* begin = reinterpret_cast<const char*>(bytes);
    return std::string(begin, strnlen(begin, Size));
}

bool is_video_capture(const v4l2_capability& capability)
{
    // `capabilities` describes the whole physical device and `device_caps` just the opened node.
    // Where the driver fills in the latter it must be used, or a camera's metadata node would pass
    // as a capture node.
    std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps
                                                                              : capability.capabilities;
    // The capture path reads single-planar frames; a metadata node lacks this bit.
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

// The whole rest of the name must be a number that fits: "video10" gives 10, while "video",
// "video1a" and "video-1" give nothing.
std::optional<unsigned> node_number(const fs::path& path)
{
    std::string name = path.filename().string();
    constexpr std::string_view prefix = "video";
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    unsigned number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc{} || end != last)
        return std::nullopt;
    return number;
}

// A file that is missing or cannot be read gives an empty string, so a node without an "index"
// attribute fails the comparison with "0" in refused_node.
std::string first_line(const fs::path& file)
{
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// The by-id names that resolve to `node`; the kernel's udev rules make one per capture node.
std::optional<std::string> by_id_name(const fs::path& by_id_folder, const fs::path& node)
{
    std::error_code error;
    // The by-id entries are links, so both sides are resolved to real paths before they are
    // compared.
    fs::path target = fs::canonical(node, error);
    if (error)
        return std::nullopt;
    std::optional<std::string> found;
    for (fs::directory_iterator entry(by_id_folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code resolve_error;
        if (fs::canonical(entry->path(), resolve_error) != target || resolve_error)
            continue;
        std::string name = entry->path().filename().string();
        // Deterministic when several names point at one node.
        if (!found || name < *found)
            found = std::move(name);
    }
    return found;
}

std::optional<VideoNode> readable_node(const fs::path& path, int descriptor)
{
    v4l2_capability capability{};
    if (ioctl(descriptor, VIDIOC_QUERYCAP, &capability) != 0 || !is_video_capture(capability))
        return std::nullopt;
    VideoNode node{.path = path, .id = field_text(capability.bus_info), .name = field_text(capability.card)};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A driver that does not report its format keeps the node in the list, with width and height
    // left at 0.
    if (ioctl(descriptor, VIDIOC_G_FMT, &format) == 0) {
        node.width = format.fmt.pix.width;
        node.height = format.fmt.pix.height;
    }
    return node;
}

std::optional<VideoNode> refused_node(const fs::path& path, const fs::path& sysfs_folder)
{
    fs::path attributes = sysfs_folder / path.filename();
    // Without the capabilities, the first node of a device is the one that captures pictures.
    if (first_line(attributes / "index") != "0")
        return std::nullopt;
    // The bus text comes from the driver and cannot be read here, so the id stays empty until
    // list_video_nodes fills it from a by-id name or the node's file name.
    return VideoNode{.path = path, .id = {}, .name = first_line(attributes / "name"), .refused = true};
}

std::optional<VideoNode> probe_node(const fs::path& path, const fs::path& sysfs_folder)
{
    // Non-blocking, so that a busy device answers at once instead of holding the listing.
    Descriptor descriptor(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() >= 0)
        return readable_node(path, descriptor.get());
    // errno still holds the result of open, as nothing in between makes a system call. Failures
    // other than denied permission, such as a node that has just vanished, drop the node.
    if (errno == EACCES || errno == EPERM)
        return refused_node(path, sysfs_folder);
    return std::nullopt;
}

std::vector<fs::path> numbered_nodes(const fs::path& device_folder)
{
    std::vector<std::pair<unsigned, fs::path>> numbered;
    std::error_code error;
    for (fs::directory_iterator entry(device_folder, error), end; !error && entry != end; entry.increment(error)) {
        if (auto number = node_number(entry->path()))
            numbered.emplace_back(*number, entry->path());
    }
    // Directory order is unspecified, and sorting by name would put video10 before video2; the
    // number as first member of the pair decides.
    std::sort(numbered.begin(), numbered.end());
    std::vector<fs::path> paths;
    for (auto& [number, path] : numbered)
        paths.push_back(std::move(path));
    return paths;
}

// Two nodes of one bus (or a driver without bus_info) would otherwise share an id.
void make_unique(std::string& id, const fs::path& path, std::set<std::string>& taken)
{
    if (id.empty())
        id = path.filename().string();
    // The first node to claim an id keeps it unchanged. A second node with the id "usb-1" at
    // /dev/video2 becomes "usb-1#video2".
    if (taken.insert(id).second)
        return;
    id += "#" + path.filename().string();
    taken.insert(id);
}

} // namespace

std::vector<VideoNode> list_video_nodes(
    const fs::path& device_folder, const fs::path& by_id_folder, const fs::path& sysfs_folder)
{
    std::vector<VideoNode> nodes;
    std::set<std::string> taken;
    for (const fs::path& path : numbered_nodes(device_folder)) {
        auto node = probe_node(path, sysfs_folder);
        if (!node)
            continue;
        if (auto name = by_id_name(by_id_folder, path))
            node->id = std::move(*name);
        // Runs after the by-id name has been applied, so that `taken` holds the ids as they are
        // finally listed.
        make_unique(node->id, path, taken);
        nodes.push_back(std::move(*node));
    }
    return nodes;
}

std::vector<VideoNode> list_system_video_nodes()
{
    return list_video_nodes("/dev", "/dev/v4l/by-id", "/sys/class/video4linux");
}

} // namespace pellix_bridge::platform::v4l2
