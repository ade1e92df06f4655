#pragma once

// What the user can pick to record, as the capture bar lists it.

#include <optional>
#include <string_view>
#include <sys/types.h>

#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_macos_bridge/capture.hpp"

namespace pellix_capture::targets {

using pellix_core::domain::capture::CaptureTargets;
using pellix_macos_bridge::ffi::CaptureDevices;

// Applications whose audio is most often recorded alone come first: 0 to 8 for the well-known
// ones, 9 for every other bundle identifier.
int audio_app_rank(std::string_view bundle_id);

// The targets of a snapshot: displays named "Main display" or "Display N" in the system's order;
// other processes' ordinary, visible, titled windows of at least 80 × 60 points, by application
// name and then title; the applications that own such a window or are well known, by rank and then
// name, each once; and the module's cameras and devices, or none when the module could not list them.
CaptureTargets build_capture_targets(
    const ShareableContent& content, pid_t own_pid, const std::optional<CaptureDevices>& devices);

// The targets of the desktop now (desktop windows left out) for this process, with the module's
// devices. Fails only as list_shareable_content fails; a module that cannot list its devices,
// whatever the reason, gives no cameras and no devices.
[[nodiscard]] pellix_core::Result<CaptureTargets> capture_targets(const pellix_macos_bridge::ffi::BridgeApi& api);

} // namespace pellix_capture::targets
