/*
 * Builds the device listing from the system's video nodes and, when the test switch is set, two
 * synthetic sources, and answers the list and dimension queries from it. Each query enumerates
 * again, so an id is matched against what is present at that moment. Both sorts of source share
 * one variant, which the size lookup tells apart.
 */
#include "devices/catalog.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "devices/capture_messages.hpp"
#include "runtime/reply.hpp"
#include "runtime/request.hpp"

namespace pellix_bridge::devices {
namespace {

using pellix_core::json::Node;

bool environment_flag(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    // Exactly "1" turns the flag on; "true" or "01" leaves it off.
    return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::uint64_t> camera_failure_frames()
{
    const char* value = std::getenv(std::string(camera_failure_variable).c_str());
    if (value == nullptr)
        return std::nullopt;
    std::string_view text(value);
    std::uint64_t frames = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
    // The whole text must be a number: "30" gives 30, while "30x", "-1" and a value beyond 64 bits
    // give no limit.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return frames;
}

std::vector<CaptureDevice> synthetic_devices()
{
    // Only the camera takes its frame limit from the environment; the device has none.
    return {
        {std::string(synthetic_camera_id), "Pellix Test Camera", DeviceGroup::Camera,
            SyntheticSpec{.width = 1280, .height = 720, .fps = 30, .fail_after_frames = camera_failure_frames()}},
        {std::string(synthetic_device_id), "Pellix Test Device", DeviceGroup::Device,
            SyntheticSpec{.width = 1179, .height = 2556, .fps = 30, .tone = true, .fail_after_frames = std::nullopt}},
    };
}

Node entries(const std::vector<CaptureDevice>& devices, DeviceGroup group)
{
    // A group without members gives an empty array, so both keys are present in the listing reply.
    Node::Array list;
    for (const CaptureDevice& device : devices) {
        if (device.group != group)
            continue;
        Node::Object entry;
        entry.emplace_back("id", Node(device.id));
        entry.emplace_back("name", Node(device.name));
        list.emplace_back(std::move(entry));
    }
    return Node(std::move(list));
}

struct PixelSize {
    std::uint32_t width;
    std::uint32_t height;
};

std::optional<PixelSize> size_of(const CaptureDevice& device)
{
    if (const auto* spec = std::get_if<SyntheticSpec>(&device.source))
        return PixelSize{spec->width, spec->height};
    // The variant's only other alternative, so std::get finds what it asks for.
    const auto& node = std::get<platform::v4l2::VideoNode>(device.source);
    if (node.refused)
        return std::nullopt;
    return PixelSize{node.width, node.height};
}

} // namespace

std::vector<CaptureDevice> list_capture_devices()
{
    std::vector<CaptureDevice> devices;
    for (platform::v4l2::VideoNode& node : platform::v4l2::list_system_video_nodes()) {
        // Id and name are copied because the node holding them moves into the same entry below.
        std::string id = node.id;
        std::string name = node.name;
        devices.push_back({std::move(id), std::move(name), DeviceGroup::Camera, std::move(node)});
    }
    if (environment_flag(test_devices_variable)) {
        for (CaptureDevice& device : synthetic_devices())
            devices.push_back(std::move(device));
    }
    return devices;
}

std::optional<CaptureDevice> find_capture_device(std::string_view id)
{
    // The listing is a temporary that lives as long as the loop, so the match can be moved out
    // instead of copied.
    for (CaptureDevice& device : list_capture_devices()) {
        // Should two entries share an id, the first wins; system cameras come before the synthetic
        // sources.
        if (device.id == id)
            return std::move(device);
    }
    return std::nullopt;
}

std::string devices_reply()
{
    auto devices = list_capture_devices();
    Node::Object reply;
    reply.emplace_back("cameras", entries(devices, DeviceGroup::Camera));
    reply.emplace_back("devices", entries(devices, DeviceGroup::Device));
    return runtime::encode_reply(Node(std::move(reply)));
}

std::string dimensions_reply(const char* device_id)
{
    // Null gets the same reply as an id that matches nothing.
    if (device_id == nullptr)
        return runtime::error_reply(unknown_dimensions_message);
    auto device = find_capture_device(runtime::repair_utf8(device_id));
    if (!device)
        return runtime::error_reply(unknown_dimensions_message);
    auto size = size_of(*device);
    // The size of a camera we may not open is unknown; the reason is what the user can act on.
    if (!size)
        return runtime::error_reply(camera_access_message(device->name));
    Node::Object reply;
    reply.emplace_back("width", Node::integer(std::uint64_t{size->width}));
    reply.emplace_back("height", Node::integer(std::uint64_t{size->height}));
    return runtime::encode_reply(Node(std::move(reply)));
}

} // namespace pellix_bridge::devices
