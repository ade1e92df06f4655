#pragma once

// The privacy permissions the back end asks about, by the names it sends, and the states the
// module answers in.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellix_bridge::permissions {

enum class Permission {
    ScreenRecording,
    Microphone,
    Camera,
    Accessibility,
    InputMonitoring,
    SpeechRecognition,
    AudioCapture,
};

struct PermissionEntry {
    Permission permission;
    std::string_view name;
    // The anchor of the permission's privacy settings pane, where a system has such panes.
    std::string_view settings_anchor;
};

inline constexpr std::array<PermissionEntry, 7> permission_table{{
    {Permission::ScreenRecording, "screenRecording", "Privacy_ScreenCapture"},
    {Permission::Microphone, "microphone", "Privacy_Microphone"},
    {Permission::Camera, "camera", "Privacy_Camera"},
    {Permission::Accessibility, "accessibility", "Privacy_Accessibility"},
    {Permission::InputMonitoring, "inputMonitoring", "Privacy_ListenEvent"},
    {Permission::SpeechRecognition, "speechRecognition", "Privacy_SpeechRecognition"},
    {Permission::AudioCapture, "audioCapture", "Privacy_AudioCapture"},
}};

// The permission of a name sent by the back end, after repairing its UTF-8; compared exactly,
// case included. None for a null pointer or any other name.
std::optional<Permission> permission_named(const char* name);

const PermissionEntry& entry_of(Permission permission);

// The module's answer about one permission. Linux never produces the last two, which exist for
// systems that attribute a request to an application bundle.
enum class PermissionState {
    Granted,
    Denied,
    NotDetermined,
    Restricted,
    UnknownName,
    MissingUsageDescription,
    NotAnApplication,
};

// The code the C interface answers for a state: 0, 1, 2, 3, -1, -2, -3 in the order above.
std::int32_t permission_code(PermissionState state);

} // namespace pellix_bridge::permissions
