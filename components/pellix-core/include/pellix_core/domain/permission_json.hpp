/*
 * Tables give the permission kinds, their states and the lines of the permission list their JSON
 * forms. A status line combines one kind with one state and a flag. The names in the kind table
 * matter beyond the web interface, because the native module is also asked about a permission by
 * its JSON name.
 */
#pragma once

// JSON forms and descriptions of the permission records.

#include "pellix_core/domain/permission.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_core::json {

inline constexpr std::string_view permission_module = "pellix_core::domain::permission";

template <>
struct EnumSchema<domain::permission::PermissionKind> {
    using PermissionKind = domain::permission::PermissionKind;
    static constexpr TypeInfo info{
        "PermissionKind", permission_module, " Every operating-system privacy permission Pellix may need."};
    // Follows the order of the enum and of `all_permission_kinds`. A new kind has to be added to
    // all three, and to the size of 7 written in that array's type.
    static constexpr std::array variants{
        enum_variant(PermissionKind::ScreenRecording, "ScreenRecording"),
        enum_variant(PermissionKind::Microphone, "Microphone"),
        enum_variant(PermissionKind::Camera, "Camera"),
        enum_variant(PermissionKind::Accessibility, "Accessibility"),
        enum_variant(PermissionKind::InputMonitoring, "InputMonitoring"),
        enum_variant(PermissionKind::SpeechRecognition, "SpeechRecognition"),
        enum_variant(PermissionKind::AudioCapture, "AudioCapture",
            " PulseAudio per-app monitor streams (per-app audio). Linux has no preflight API for\n"
            " it, so it always reports `NotDetermined` until first use."),
    };
};

template <>
struct EnumSchema<domain::permission::PermissionState> {
    using PermissionState = domain::permission::PermissionState;
    static constexpr TypeInfo info{"PermissionState", permission_module};
    // Names replace the native module's numbers in JSON: code 0 is Granted, 1 Denied, 2
    // NotDetermined and 3 Restricted. Negative codes are errors and have no name here.
    static constexpr std::array variants{
        enum_variant(PermissionState::Granted, "Granted"),
        enum_variant(PermissionState::Denied, "Denied"),
        enum_variant(PermissionState::NotDetermined, "NotDetermined"),
        enum_variant(PermissionState::Restricted, "Restricted"),
    };
};

template <>
struct Schema<domain::permission::PermissionStatus> {
    using PermissionStatus = domain::permission::PermissionStatus;
    static constexpr TypeInfo info{"PermissionStatus", permission_module};
    // In the last entry `required` is first the helper function, then the JSON key, then the
    // member. The key must be present for every kind, but its value is true only for screen
    // recording and the microphone.
    static constexpr auto fields = std::tuple{
        required("kind", &PermissionStatus::kind),
        required("state", &PermissionStatus::state),
        required("required", &PermissionStatus::required),
    };
};

} // namespace pellix_core::json
