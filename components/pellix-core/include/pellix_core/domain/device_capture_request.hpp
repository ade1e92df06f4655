#pragma once

// What the back end asks of the native module to capture a camera or a cable-connected device,
// as both sides write and read it: {"deviceId": text, "deviceAudio": boolean, "microphone":
// boolean}. A missing flag is false, a flag of another type makes the request invalid, other keys
// are ignored.

#include <string>
#include <utility>

#include "pellix_core/domain/audio_tracks.hpp"

namespace pellix_core::domain::capture {

struct DeviceCaptureRequest {
    std::string device_id;
    // Also the device's own audio, delivered as kind 1.
    bool device_audio = false;
    // Also the default microphone, delivered as kind 2.
    bool microphone = false;

    static DeviceCaptureRequest of(std::string device_id, AudioTracks tracks)
    {
        return {std::move(device_id), tracks.system_audio, tracks.microphone};
    }

    friend bool operator==(const DeviceCaptureRequest&, const DeviceCaptureRequest&) = default;
};

} // namespace pellix_core::domain::capture
