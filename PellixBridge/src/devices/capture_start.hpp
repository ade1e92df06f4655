#pragma once

// Starting a capture from the back end's request text.

#include <optional>
#include <string>

#include "devices/capture_registry.hpp"

namespace pellix_bridge::devices {

struct CaptureRequest {
    std::string device_id;
    bool device_audio = false; // also the device's own audio, as kind 1
    bool microphone = false; // also the default microphone, as kind 2
};

// {"deviceId": text, "deviceAudio": boolean, "microphone": boolean}; a missing flag is false, a flag
// of another type makes the request invalid, other keys are ignored. None when the text is not such
// an object.
std::optional<CaptureRequest> read_capture_request(const char* text);

// {"handle": n}, or the error reply of the first thing that fails. Permissions are checked before
// anything is opened, and a failed start leaves nothing running.
std::string capture_start_reply(const char* request_text, SampleCallback callback);

} // namespace pellix_bridge::devices
