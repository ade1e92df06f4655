#pragma once

// Observing the keyboard without a grab or focus: XInput 2 raw key events, and the core
// modifier map that says which keys are modifiers.

#include <array>
#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

// Asks for XI_RawKeyPress and XI_RawKeyRelease of every master keyboard on the root window; the
// server sends them from the moment this succeeds. Needs XInput 2.2 agreed on the connection
// (xinput_version).
[[nodiscard]] X11Result<void> select_raw_key_events(const Connection& connection);

// The keycodes bound to each of the eight core modifiers, in the protocol's order: Shift, Lock,
// Control, Mod1 ... Mod5.
using ModifierKeycodes = std::array<std::vector<xcb_keycode_t>, 8>;
[[nodiscard]] X11Result<ModifierKeycodes> modifier_keycodes(const Connection& connection);

// Asks for XKB's events when the core keyboard's map changes (xmodmap, a layout switch, a tool
// remapping a spare key to type a character the map lacks). Needs XKB agreed on the connection.
[[nodiscard]] X11Result<void> select_keyboard_map_events(const Connection& connection);

// Whether `event` is one of those, XKB's events starting at `xkb_first_event`.
bool is_keyboard_map_change(const xcb_generic_event_t& event, std::uint8_t xkb_first_event);

} // namespace pellix_platform::x11
