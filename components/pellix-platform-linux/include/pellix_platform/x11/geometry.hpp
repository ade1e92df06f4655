#pragma once

// Where windows are, and which top-level windows exist.

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

struct Size {
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

// A window's inside area (without its border) in root coordinates, in pixels.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Size size;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The size of the window's inside area; fails with BadDrawable when `window` names nothing.
[[nodiscard]] X11Result<Size> window_size(const Connection& connection, xcb_window_t window);

// Where the window is on the root, whatever its parents (a window manager's frame, say).
[[nodiscard]] X11Result<Rect> window_rect(const Connection& connection, xcb_window_t window);

// The root's children that are mapped and viewable, bottom to top: the top-level windows when no
// window manager reparents them.
[[nodiscard]] X11Result<std::vector<xcb_window_t>> viewable_root_children(const Connection& connection);

} // namespace pellix_platform::x11
