/*
 * Looks up permissions by name or by value, and the numeric codes of states, by linear search
 * through small constant tables.
 */
#include "permissions/permission.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "pellix_core/json/utf8.hpp"

namespace pellix_bridge::permissions {
namespace {

constexpr std::array<std::pair<PermissionState, std::int32_t>, 7> code_table{{
    {PermissionState::Granted, 0},
    {PermissionState::Denied, 1},
    {PermissionState::NotDetermined, 2},
    {PermissionState::Restricted, 3},
    {PermissionState::UnknownName, -1},
    {PermissionState::MissingUsageDescription, -2},
    {PermissionState::NotAnApplication, -3},
}};

} // namespace

std::optional<Permission> permission_named(const char* name)
{
    // Checked first because building a std::string from a null pointer is undefined.
    if (name == nullptr)
        return std::nullopt;
    std::string repaired = pellix_core::json::repair_utf8(name);
    auto found = std::ranges::find(permission_table, std::string_view(repaired), &PermissionEntry::name);
    if (found == permission_table.end())
        return std::nullopt;
    return found->permission;
}

const PermissionEntry& entry_of(Permission permission)
{
    // Dereferenced without an end check: each Permission has a row in the table, and a new
    // enumerator needs one too.
    return *std::ranges::find(permission_table, permission, &PermissionEntry::permission);
}

std::int32_t permission_code(PermissionState state)
{
    // Relies in the same way on code_table listing each PermissionState.
    return std::ranges::find(code_table, state, &std::pair<PermissionState, std::int32_t>::first)->second;
}

} // namespace pellix_bridge::permissions
