#pragma once

// The texts of the error replies of the device exports, word for word as the back end and the
// user see them.

#include <string>
#include <string_view>

namespace pellix_bridge::devices {

inline constexpr std::string_view unknown_dimensions_message = "device not found";
inline constexpr std::string_view invalid_request_message = "invalid capture request";
inline constexpr std::string_view unknown_device_message = "Device not found. Is it connected and unlocked?";
inline constexpr std::string_view microphone_access_message
    = "Pellix needs Microphone access. Allow it in Settings › Permissions.";

inline std::string camera_access_message(std::string_view device_name)
{
    return "Pellix needs Camera access to record " + std::string(device_name) + ". Allow it in Settings › Permissions.";
}

// The camera is there but cannot be used now: another program is capturing from it.
inline std::string cannot_use_message(std::string_view device_name)
{
    return "Can't use " + std::string(device_name) + ".";
}

} // namespace pellix_bridge::devices
