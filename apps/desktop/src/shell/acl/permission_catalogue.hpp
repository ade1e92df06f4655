#pragma once

// Which window may call which of the shell's built-in commands ("plugin:<module>|<command>").
// Fixed at build time: the catalogue of every permission the registered modules define, and the
// resolved table of the commands granted, each to the six windows by exact label. Nothing here
// changes at run time. The application's own commands are in neither table: every window may
// call them.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_desktop_lib::shell::acl {

// The windows every grant names, matched exactly.
inline constexpr std::array<std::string_view, 6> window_labels{
    "area-picker", "call-prompt", "capture-bar", "countdown", "main", "notes"};

struct ModulePermissions {
    std::string_view module; // "core:window", "dialog"
    std::span<const std::string_view> commands; // one allow-/deny- pair each
    std::span<const std::string_view> default_set; // permission identifiers ("allow-close")
};

struct Permission {
    std::string identifier; // "core:window:allow-set-focus"
    std::string command; // the one command it names, "set_focus"
    bool allows;
};

// The module's permissions: its allow- and deny- pair for every command ("_" written as "-"),
// in the order of its commands.
std::vector<Permission> permissions_of(const ModulePermissions& module);

std::span<const ModulePermissions> catalogue();

struct ResolvedEntry {
    std::string command; // "plugin:window|start_dragging"
    std::span<const std::string_view> windows;
    std::span<const std::string_view> webviews; // empty
    bool local; // the execution context: the application's own pages
};

// One entry per granted command, sorted by command.
std::span<const ResolvedEntry> resolved_table();

// The entry `label`'s window may call `command` under, if any.
std::optional<ResolvedEntry> check(std::string_view command, std::string_view label);

} // namespace pellix_desktop_lib::shell::acl
