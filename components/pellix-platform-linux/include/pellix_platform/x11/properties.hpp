#pragma once

// Atoms and window properties.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

// The atom of `name`, created on the server when it does not exist yet.
[[nodiscard]] X11Result<xcb_atom_t> intern_atom(const Connection& connection, std::string_view name);

// The 32-bit items of a property of `type` (XCB_ATOM_CARDINAL, XCB_ATOM_WINDOW, XCB_ATOM_ATOM);
// empty when the window has no such property or it has another type or format.
[[nodiscard]] X11Result<std::vector<std::uint32_t>> read_u32_property(
    const Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// A text property as UTF-8. `type` is the atom of UTF8_STRING, whose bytes are repaired where they
// are not UTF-8, or XCB_ATOM_STRING, whose bytes are Latin-1 by the protocol and converted. None
// when the property is missing or of another type.
[[nodiscard]] X11Result<std::optional<std::string>> read_text_property(
    const Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

} // namespace pellix_platform::x11
