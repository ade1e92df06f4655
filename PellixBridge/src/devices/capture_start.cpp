/*
 * Turns a request text into a running capture: it parses the request, looks the device up, checks
 * access, opens the sources and hands them to the registry, whose handle becomes the reply. The
 * first step that fails ends the start with an error reply. Until the registry takes them, the
 * opened sources belong to a local vector, so an early return destroys them.
 */
#include "devices/capture_start.hpp"

#include <expected>
#include <memory>
#include <vector>

#include "devices/capture_messages.hpp"
#include "devices/catalog.hpp"
#include "devices/microphone.hpp"
#include "devices/synthetic_source.hpp"
#include "devices/v4l2_source.hpp"
#include "pellix_core/domain/device_capture_request_json.hpp"
#include "permissions/probes.hpp"
#include "runtime/reply.hpp"
#include "runtime/request.hpp"

namespace pellix_bridge::devices {
namespace {

using pellix_core::domain::capture::DeviceCaptureRequest;
using pellix_core::json::Node;

bool microphone_granted()
{
    // Every probe result other than Granted counts as no access.
    return permissions::probe_permission(permissions::Permission::Microphone) == permissions::PermissionState::Granted;
}

// Fails with the text of the error reply.
std::expected<std::unique_ptr<CaptureSource>, std::string> picture_source(const CaptureDevice& device, bool device_audio)
{
    // A synthetic source stands where a real device would, on the same capture path.
    if (const auto* spec = std::get_if<SyntheticSpec>(&device.source))
        return make_synthetic_source(*spec, device_audio);
    // A V4L2 camera has no audio of its own: the capture goes on without device audio.
    auto source = open_v4l2_source(std::get<platform::v4l2::VideoNode>(device.source).path);
    if (source)
        return std::move(*source);
    // Refused and Busy get texts that name the device; any other failure passes on the opener's
    // own message.
    switch (source.error().failure) {
    case OpenFailure::Refused:
        return std::unexpected(camera_access_message(device.name));
    case OpenFailure::Busy:
        return std::unexpected(cannot_use_message(device.name));
    case OpenFailure::Other:
        break;
    }
    return std::unexpected(source.error().message);
}

bool camera_refused(const CaptureDevice& device)
{
    // Judged from the flag the listing already carries, so nothing is opened here; a synthetic
    // source never counts as refused.
    const auto* node = std::get_if<platform::v4l2::VideoNode>(&device.source);
    return node != nullptr && node->refused;
}

} // namespace

std::optional<DeviceCaptureRequest> read_capture_request(const char* text)
{
    auto object = runtime::parse_json_object(text);
    if (!object)
        return std::nullopt;
    auto request = pellix_core::json::read<DeviceCaptureRequest>(*object);
    if (!request)
        return std::nullopt;
    return std::move(*request);
}

std::string capture_start_reply(const char* request_text, SampleCallback callback)
{
    auto request = read_capture_request(request_text);
    // Catching a null callback here keeps the rule that the registry's function is never null.
    if (!request || callback.function == nullptr)
        return runtime::error_reply(invalid_request_message);
    auto device = find_capture_device(request->device_id);
    if (!device)
        return runtime::error_reply(unknown_device_message);
    if (camera_refused(*device))
        return runtime::error_reply(camera_access_message(device->name));
    // Probed only when sound is asked for, so a capture without it starts even where microphone
    // access is denied.
    if (request->microphone && !microphone_granted())
        return runtime::error_reply(microphone_access_message);

    std::vector<std::unique_ptr<CaptureSource>> sources;
    auto picture = picture_source(*device, request->device_audio);
    if (!picture)
        return runtime::error_reply(picture.error());
    // Must go in before the microphone: with the order swapped, a lost microphone would end the
    // whole capture and a lost camera would not.
    sources.push_back(std::move(*picture));
    if (request->microphone) {
        auto microphone = open_microphone();
        if (!microphone)
            return runtime::error_reply(microphone.error().message());
        sources.push_back(std::move(*microphone));
    }

    // The threads start inside this call, so the first callbacks may run before the caller has the
    // handle.
    std::intptr_t handle = start_capture(device->name, std::move(sources), callback);
    Node::Object reply;
    reply.emplace_back("handle", Node::integer(std::int64_t{handle}));
    return runtime::encode_reply(Node(std::move(reply)));
}

} // namespace pellix_bridge::devices
