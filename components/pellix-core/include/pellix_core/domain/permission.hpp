#pragma once

// The privacy permissions Pellix depends on, their states, and the lines of the permission list
// the web interface shows. The native module queries and requests a permission by the kind's
// JSON name and answers with a code in the declaration order of PermissionState.

#include <array>
#include <cstdint>
#include <string_view>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/node.hpp"
#include "pellix_core/result.hpp"

namespace pellix_core::domain::permission {

// Every operating-system privacy permission Pellix may need.
enum class PermissionKind {
    ScreenRecording,
    Microphone,
    Camera,
    Accessibility,
    InputMonitoring,
    SpeechRecognition,
    // Capturing the audio of single apps. Nothing can be asked in advance, so it stays
    // `NotDetermined` until first use.
    AudioCapture,
};

// In the order of the native module's codes 0 to 3.
enum class PermissionState { Granted, Denied, NotDetermined, Restricted };

// One line of the permission list.
struct PermissionStatus {
    PermissionKind kind = PermissionKind::ScreenRecording;
    PermissionState state = PermissionState::NotDetermined;
    bool required = false;

    // The line of one kind, marked required for screen recording and the microphone only.
    static PermissionStatus of(PermissionKind kind, PermissionState state);

    friend bool operator==(const PermissionStatus&, const PermissionStatus&) = default;
};

// The order in which the permissions are listed.
inline constexpr std::array<PermissionKind, 7> all_permission_kinds{
    PermissionKind::ScreenRecording,
    PermissionKind::Microphone,
    PermissionKind::Camera,
    PermissionKind::Accessibility,
    PermissionKind::InputMonitoring,
    PermissionKind::SpeechRecognition,
    PermissionKind::AudioCapture,
};

bool is_required(PermissionKind kind);

// The kind a JSON name stands for, matched exactly, with case. `value` is what came with the name
// in the single-member object form ({"camera": null}) and must be null; a plain string has none.
// Fails with the JSON reader's unknown-variant error listing the seven names, or its invalid-type
// error for a value other than null.
json::JsonResult<PermissionKind> kind_from_name(std::string_view name, const json::Node* value = nullptr);

// The kind's JSON name as the NUL-terminated argument of the native permission functions; static
// text that never holds a NUL of its own.
const char* permission_cstring(PermissionKind kind);

// The state for the native module's codes 0 to 3. Every other code is an error and never a state:
// -3 (the process was not started as an application) is permission denied, -2 (a missing usage
// description) and all the rest are platform errors naming the kind.
Result<PermissionState> permission_answer(PermissionKind kind, std::int32_t code);

} // namespace pellix_core::domain::permission
