#pragma once

// What the menu-bar item shows, as plain values: the ten rows of its menu for a recorder state
// and an update status, and its title for a state and the recorded time. Nothing here touches
// the window system, so every rule is checked without one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/system/feedback_url.hpp"
#include "pellix_core/domain/capture_request.hpp"
#include "updates/update_status.hpp"

namespace pellix_desktop_lib::tray {

inline constexpr std::string_view log_target = "pellix_desktop_lib::tray";
inline constexpr std::string_view toggle_accelerator = "Ctrl+Shift+2";

// A separator has an empty id and text.
struct MenuRow {
    std::string id;
    std::string text;
    bool enabled = false;
    std::optional<std::string> accelerator;

    bool separator() const { return id.empty(); }
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

struct TrayMenu {
    std::vector<MenuRow> rows;

    // The row of `id`, or null.
    const MenuRow* find(std::string_view id) const;
    friend bool operator==(const TrayMenu&, const TrayMenu&) = default;
};

// `update` is none while no update service is registered.
TrayMenu build_tray_menu(
    pellix_core::domain::capture::RecorderState state, const std::optional<updates::UpdateStatus>& update);

// The `update` row alone.
MenuRow update_row(const std::optional<updates::UpdateStatus>& update);

// "mm:ss" below an hour, "h:mm:ss" from an hour on.
std::string elapsed_text(std::uint64_t elapsed_ms);

// None while idle.
std::optional<std::string> tray_title(pellix_core::domain::capture::RecorderState state, std::uint64_t elapsed_ms);

using commands::system::feedback_url;

} // namespace pellix_desktop_lib::tray
