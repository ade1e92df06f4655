#pragma once

// The privacy permissions as the back end sees them: asking for a permission's state, asking the
// system to grant it, and opening the place where the user grants it. The commands reach them only
// through PermissionBackend; the module's one implementation is BridgePermissions.

#include "pellix_core/domain/permission.hpp"
#include "pellix_core/result.hpp"
#include "pellix_macos_bridge/ffi.hpp"

namespace pellix_macos_bridge::permissions {

using pellix_core::domain::permission::PermissionKind;
using pellix_core::domain::permission::PermissionState;

class PermissionBackend {
public:
    virtual ~PermissionBackend();

    [[nodiscard]] virtual pellix_core::Result<PermissionState> status(PermissionKind kind) const = 0;
    // The state right after asking; the user's decision, if one is asked for, comes later.
    [[nodiscard]] virtual pellix_core::Result<PermissionState> request(PermissionKind kind) const = 0;
    // Whether the settings for the permission were opened.
    [[nodiscard]] virtual bool open_settings(PermissionKind kind) const = 0;

protected:
    PermissionBackend() = default;
    PermissionBackend(const PermissionBackend&) = default;
    PermissionBackend& operator=(const PermissionBackend&) = default;
};

// Asks the media module. A missing module function is a platform error (false for open_settings).
class BridgePermissions final : public PermissionBackend {
public:
    explicit BridgePermissions(ffi::BridgeApi api)
        : m_api(api)
    {
    }

    pellix_core::Result<PermissionState> status(PermissionKind kind) const override;
    pellix_core::Result<PermissionState> request(PermissionKind kind) const override;
    bool open_settings(PermissionKind kind) const override;

private:
    ffi::BridgeApi m_api;
};

} // namespace pellix_macos_bridge::permissions
