#pragma once

// Starting a capture from the back end's request text.

#include <optional>
#include <string>

#include "devices/capture_registry.hpp"
#include "pellix_core/domain/device_capture_request.hpp"

namespace pellix_bridge::devices {

// The request as the back end writes it (pellix_core's DeviceCaptureRequest). None when the text
// is not such an object.
std::optional<pellix_core::domain::capture::DeviceCaptureRequest> read_capture_request(const char* text);

// {"handle": n}, or the error reply of the first thing that fails. Permissions are checked before
// anything is opened, and a failed start leaves nothing running.
std::string capture_start_reply(const char* request_text, SampleCallback callback);

} // namespace pellix_bridge::devices
