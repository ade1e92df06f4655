#pragma once

// What a window manager and other X clients read of one of our top-level windows: its title,
// its _NET_WM_STATE, whether it asked for a frame and its minimum size. Read on a connection of
// its own, as another program would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix_desktop_lib::command_testing {

struct WindowProperties {
    // _NET_WM_NAME.
    std::string title;
    // The atom names of _NET_WM_STATE ("_NET_WM_STATE_ABOVE", …).
    std::vector<std::string> states;
    // _MOTIF_WM_HINTS asking for no decorations.
    bool undecorated = false;
    // WM_NORMAL_HINTS' minimum size, when it gives one.
    std::optional<std::pair<int, int>> minimum_size;
    // _NET_WM_DESKTOP, when set; 0xFFFFFFFF is every desktop.
    std::optional<std::uint32_t> desktop;

    bool has_state(std::string_view name) const;
};

// None when the display or the window cannot be read.
std::optional<WindowProperties> window_properties(const std::string& display, std::uint32_t window);

} // namespace pellix_desktop_lib::command_testing
