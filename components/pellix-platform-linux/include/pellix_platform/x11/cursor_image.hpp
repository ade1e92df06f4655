#pragma once

// The pointer image the server shows now, whichever client set it (XFixes).

#include <cstdint>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

// The shape of the current pointer image, in pixels; the pixels themselves are not kept.
struct CursorImage {
    // Changes whenever the server shows another image, so equal serials mean the same shape.
    std::uint32_t serial = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t hot_x = 0;
    std::uint16_t hot_y = 0;
    // The name its client gave the cursor (libXcursor names themed cursors); XCB_ATOM_NONE when
    // the cursor has none.
    xcb_atom_t name = XCB_ATOM_NONE;
};

// Agrees on XFixes 2.0 with the server, which XFixes requires before any other of its requests;
// false when the server lacks the extension. Once per connection.
[[nodiscard]] X11Result<bool> enable_xfixes(const Connection& connection);

// The current pointer image; needs enable_xfixes on the connection first.
[[nodiscard]] X11Result<CursorImage> current_cursor_image(const Connection& connection);

// A change of the pointer image, as XFixes reports it to clients that asked.
struct CursorChange {
    std::uint32_t serial = 0;
    xcb_atom_t name = XCB_ATOM_NONE;
};

// Asks for an event whenever the display shows another pointer image; needs enable_xfixes.
// The events carry the name even where current_cursor_image is refused: Xvfb answers BadAccess
// for a cursor whose client has gone (xsetroot's), to connections that were open when it came.
[[nodiscard]] X11Result<void> select_cursor_changes(const Connection& connection);

// The change `event` reports, when it is one of those.
std::optional<CursorChange> cursor_change_of(const Connection& connection, const xcb_generic_event_t& event);

// The text of an atom, such as a cursor's name.
[[nodiscard]] X11Result<std::string> atom_name(const Connection& connection, xcb_atom_t atom);

} // namespace pellix_platform::x11
