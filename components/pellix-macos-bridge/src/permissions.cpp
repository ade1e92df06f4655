/*
 * Asks the module for a permission's state, requests it or opens its settings, naming the
 * permission through permission_cstring. For the first two, permission_answer interprets the
 * module's answer and a missing function is an error; for open_settings it is simply false.
 */
#include "pellix_macos_bridge/permissions.hpp"

namespace pellix_macos_bridge::permissions {

using pellix_core::Result;
using pellix_core::domain::permission::permission_answer;
using pellix_core::domain::permission::permission_cstring;

PermissionBackend::~PermissionBackend() = default;

Result<PermissionState> BridgePermissions::status(PermissionKind kind) const
{
    auto* query = PELLIX_TRY(ffi::require(m_api.permission_status, "pellix_permission_status"));
    return permission_answer(kind, query(permission_cstring(kind)));
}

Result<PermissionState> BridgePermissions::request(PermissionKind kind) const
{
    auto* ask = PELLIX_TRY(ffi::require(m_api.permission_request, "pellix_permission_request"));
    return permission_answer(kind, ask(permission_cstring(kind)));
}

bool BridgePermissions::open_settings(PermissionKind kind) const
{
    if (m_api.open_privacy_settings == nullptr)
        return false;
    // Only the lowest bit of the answer counts as yes or no.
    return (m_api.open_privacy_settings(permission_cstring(kind)) & 1) != 0;
}

} // namespace pellix_macos_bridge::permissions
