/*
 * Decides whether a window may call a built-in command. Constant lists name each module's commands
 * and default permissions; permissions_of expands the commands into allow and deny permissions,
 * and resolve matches the grants against these to make a table of full command names. The table is
 * built once, at first use, and check searches it by command before testing the caller's label.
 * What is not in the table is refused, so adding a name to a command list grants nothing: it also
 * needs its own grant or a place in a granted default set.
 */
#include "shell/acl/permission_catalogue.hpp"

#include <algorithm>
#include <array>

namespace pellix_desktop_lib::shell::acl {
namespace {

using Names = std::string_view;

// The stated size has to match the list, here and in the arrays below. Too many names fail to
// compile, but too few leave empty names at the end, which permissions_of would turn into
// permissions such as "core:app:allow-".
constexpr std::array<Names, 16> app_commands{"version", "name", "shell_version", "identifier", "bundle_type",
    "register_listener", "remove_listener", "supports_multiple_windows", "app_show", "app_hide", "default_window_icon",
    "set_app_theme", "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store", "exit"};
// Default sets hold identifiers without the module's name and with dashes for underscores. An
// entry spelled otherwise matches no permission in resolve and is passed over silently.
constexpr std::array<Names, 8> app_default{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
    "allow-bundle-type", "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"};

constexpr std::array<Names, 4> event_commands{"listen", "unlisten", "emit", "emit_to"};
// Being granted does not mean being carried out: emit and emit_to pass the check, and the built-in
// event handler then rejects them.
constexpr std::array<Names, 4> event_default{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr std::array<Names, 5> image_commands{"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::array<Names, 5> image_default{"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"};

constexpr std::array<Names, 22> menu_commands{"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
    "popup", "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
    "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked",
    "set_icon"};
// Covers every menu command, though the built-in menu handler carries out only popup and rejects
// the others as unsupported.
constexpr std::array<Names, 22> menu_default{"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
    "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
    "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked", "allow-set-checked", "allow-set-icon"};

constexpr std::array<Names, 8> path_commands{"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
    "basename", "is_absolute"};
constexpr std::array<Names, 8> path_default{"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"};

// Resolves to "plugin:resources|close", which is a different entry from the window module's
// "plugin:window|close".
constexpr std::array<Names, 1> resources_commands{"close"};
constexpr std::array<Names, 1> resources_default{"allow-close"};

constexpr std::array<Names, 12> tray_commands{"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
    "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
    "set_show_menu_on_left_click"};
constexpr std::array<Names, 12> tray_default{"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon",
    "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"};

constexpr std::array<Names, 18> webview_commands{"get_all_webviews", "webview_position", "webview_size",
    "internal_toggle_devtools", "create_webview", "create_webview_window", "webview_close", "set_webview_size",
    "set_webview_position", "set_webview_focus", "set_webview_zoom", "set_webview_background_color", "webview_hide",
    "webview_show", "print", "reparent", "clear_all_browsing_data", "set_webview_auto_resize"};
// Leaves out the commands that create, close, move or resize a webview, so those are refused by
// the check itself.
constexpr std::array<Names, 4> webview_default{
    "allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"};

constexpr std::array<Names, 79> window_commands{"get_all_windows", "scale_factor", "inner_position", "outer_position",
    "inner_size", "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize", "close", "set_focus",
    "start_dragging", "create", "destroy", "show", "hide", "center", "set_position", "set_size", "set_min_size",
    "set_max_size", "set_size_constraints", "set_resizable", "set_maximizable", "set_minimizable", "set_closable",
    "set_title", "maximize", "unmaximize", "toggle_maximize", "minimize", "unminimize", "set_decorations", "set_shadow",
    "set_effects", "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces",
    "set_content_protected", "set_fullscreen", "set_simple_fullscreen", "set_skip_taskbar", "set_cursor_grab",
    "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events", "set_icon",
    "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_title_bar_style", "set_theme",
    "set_background_color", "set_enabled", "set_focusable", "request_user_attention", "start_resize_dragging",
    "internal_on_mousemove"};
// The queries, plus internal_toggle_maximize as the only action. close, set_focus and
// start_dragging are not among them, which is why the grants name these three one by one.
constexpr std::array<Names, 28> window_default{"allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
    "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized",
    "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
    "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
    "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
    "allow-scene-identifier", "allow-internal-toggle-maximize"};

constexpr std::array<Names, 5> dialog_commands{"ask", "confirm", "message", "open", "save"};
// ask and confirm are absent, but the permissions made for them name the message command, which
// allow-message covers.
constexpr std::array<Names, 3> dialog_default{"allow-message", "allow-save", "allow-open"};

// This module has no default set, so granting it "default" would resolve to no command; each
// permission would have to be named.
constexpr std::array<Names, 5> shortcut_commands{"is_registered", "register", "register_all", "unregister", "unregister_all"};

constexpr std::array<Names, 4> updater_commands{"check", "download", "download_and_install", "install"};
constexpr std::array<Names, 4> updater_default{"allow-check", "allow-download", "allow-install", "allow-download-and-install"};

// The spans refer to the arrays above, which live as long as the program. Listing a module here
// only describes it; without an entry in grants none of its commands reaches the resolved table.
constexpr std::array<ModulePermissions, 12> modules{{
    {"core:app", app_commands, app_default},
    {"core:event", event_commands, event_default},
    {"core:image", image_commands, image_default},
    {"core:menu", menu_commands, menu_default},
    {"core:path", path_commands, path_default},
    {"core:resources", resources_commands, resources_default},
    {"core:tray", tray_commands, tray_default},
    {"core:webview", webview_commands, webview_default},
    {"core:window", window_commands, window_default},
    {"dialog", dialog_commands, dialog_default},
    {"global-shortcut", shortcut_commands, {}},
    {"updater", updater_commands, updater_default},
}};

// What the six windows are granted: the default set of every core module, and three single
// window permissions. Nothing of the dialog, shortcut or updater modules.
struct Grant {
    // Must be spelled exactly as in modules, "core:" included: resolve uses the lookup's result
    // without testing whether anything was found.
    std::string_view module;
    std::string_view permission; // "default" or one identifier
};

// The order does not matter, as the resolved table is sorted, and overlapping grants are harmless,
// as a command is entered once.
constexpr std::array<Grant, 12> grants{{
    {"core:app", "default"},
    {"core:event", "default"},
    {"core:image", "default"},
    {"core:menu", "default"},
    {"core:path", "default"},
    {"core:resources", "default"},
    {"core:tray", "default"},
    {"core:webview", "default"},
    {"core:window", "default"},
    {"core:window", "allow-close"},
    {"core:window", "allow-set-focus"},
    {"core:window", "allow-start-dragging"},
}};

// Gives the form used in permission identifiers: "set_focus" becomes "set-focus". The command
// itself keeps its underscores, since pages call it by that name.
std::string identifier_of(std::string_view command)
{
    std::string text(command);
    std::ranges::replace(text, '_', '-');
    return text;
}

// "core:window" → "window": the name a page calls the module by.
std::string_view call_name(std::string_view module)
{
    // The prefix is 5 characters long; a name without it, such as "dialog", is returned whole. The
    // result is a view into the argument.
    return module.starts_with("core:") ? module.substr(5) : module;
}

// Works from permissions to commands. The grant {"core:window", "allow-close"} looks for
// "allow-close" among the module's permissions, finds "core:window:allow-close" and adds
// "plugin:window|close" for all six windows.
std::vector<ResolvedEntry> resolve()
{
    std::vector<ResolvedEntry> entries;
    for (const auto& grant : grants) {
        const auto& module = *std::ranges::find(modules, grant.module, &ModulePermissions::module);
        std::vector<std::string_view> identifiers;
        if (grant.permission == "default")
            identifiers.assign(module.default_set.begin(), module.default_set.end());
        else
            identifiers.push_back(grant.permission);
        for (const auto& permission : permissions_of(module)) {
            // Cuts off the module's name and the colon after it: "core:window" has 11 characters,
            // so the identifier's own part starts at 12.
            const std::string_view own = std::string_view(permission.identifier).substr(module.module.size() + 1);
            // Deny permissions are skipped, not applied: naming one in a grant adds no entry and
            // takes none away.
            if (!permission.allows || std::ranges::find(identifiers, own) == identifiers.end())
                continue;
            std::string command = "plugin:" + std::string(call_name(module.module)) + "|" + permission.command;
            // Two permissions can name the same command, as the dialog's do, and two grants can
            // overlap; the first one makes the entry.
            if (std::ranges::find(entries, command, &ResolvedEntry::command) == entries.end())
                entries.push_back({std::move(command), window_labels, {}, true});
        }
    }
    // check searches by halves and depends on this order; on an unsorted table it could miss a
    // granted command.
    std::ranges::sort(entries, {}, &ResolvedEntry::command);
    return entries;
}

} // namespace

std::vector<Permission> permissions_of(const ModulePermissions& module)
{
    std::vector<Permission> permissions;
    for (auto command : module.commands) {
        // The dialog's ask and confirm are both shown by its message command.
        const std::string_view target = module.module == "dialog" && (command == "ask" || command == "confirm") ? "message" : command;
        // Allow comes before deny for each command: "check" in the updater module gives
        // "updater:allow-check" and then "updater:deny-check", both naming "check".
        for (bool allows : {true, false}) {
            permissions.push_back({std::string(module.module) + (allows ? ":allow-" : ":deny-") + identifier_of(command),
                std::string(target), allows});
        }
    }
    return permissions;
}

std::span<const ModulePermissions> catalogue() { return modules; }

std::span<const ResolvedEntry> resolved_table()
{
    // A local static is initialised once, even if several threads arrive together. It is never
    // changed afterwards, so the returned span stays valid until the program ends.
    static const std::vector<ResolvedEntry> table = resolve();
    return table;
}

std::optional<ResolvedEntry> check(std::string_view command, std::string_view label)
{
    const auto table = resolved_table();
    // lower_bound gives the first entry not less than the command, which may be a different one or
    // the end, so both are ruled out before the entry is used.
    auto found = std::ranges::lower_bound(table, command, {}, &ResolvedEntry::command);
    if (found == table.end() || found->command != command || !found->local)
        return std::nullopt;
    // Labels are compared whole and with case: "main" is found, "main-2" is not.
    if (std::ranges::find(found->windows, label) == found->windows.end())
        return std::nullopt;
    // Returns a copy, whose window span still refers to the constant labels and so stays valid
    // with the caller.
    return *found;
}

} // namespace pellix_desktop_lib::shell::acl
