/*
 * Gives the request for capturing a camera or cable-connected device its JSON fields, with the
 * device id mandatory and both audio flags optional.
 */
#pragma once

#include "pellix_core/domain/device_capture_request.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

template <>
struct Schema<domain::capture::DeviceCaptureRequest> {
    using DeviceCaptureRequest = domain::capture::DeviceCaptureRequest;
    static constexpr TypeInfo info{"DeviceCaptureRequest", "pellix_core::domain::capture",
        " What the back end asks of the native module to capture a camera or a device."};
    // A request with just the id reads as video alone, since both flags then keep their initial
    // `false`.
    static constexpr auto fields = std::tuple{
        required("device_id", &DeviceCaptureRequest::device_id),
        defaulted("device_audio", &DeviceCaptureRequest::device_audio, " Also the device's own audio."),
        defaulted("microphone", &DeviceCaptureRequest::microphone, " Also the default microphone."),
    };
};

} // namespace pellix_core::json
