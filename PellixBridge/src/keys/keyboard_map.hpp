#pragma once

// What the server's keyboard map says about a keycode: which of the shortcut modifiers it holds
// down, and its unshifted keysym in the layout switched on now.

#include <array>
#include <cstdint>
#include <memory>

#include "keys/key_description.hpp"
#include "pellix_platform/x11/error.hpp"

struct xkb_context;
struct xkb_keymap;

namespace pellix_platform::x11 {
class Connection;
}

namespace pellix_bridge::keys {

class KeyboardMap {
public:
    // Agrees on XKB with the server, which reading the map needs, and asks for its events when
    // the map changes; gives the code of XKB's first event. Once per connection.
    [[nodiscard]] static pellix_platform::x11::X11Result<std::uint8_t> enable_xkb(
        const pellix_platform::x11::Connection& connection);

    // Reads the core keyboard's map; needs enable_xkb on the connection.
    [[nodiscard]] static pellix_platform::x11::X11Result<KeyboardMap> read(
        const pellix_platform::x11::Connection& connection);

    // The modifiers the key holds while down; none for an ordinary key.
    Modifiers modifiers_of(std::uint8_t keycode) const { return m_modifiers[keycode]; }
    bool is_modifier(std::uint8_t keycode) const { return m_modifiers[keycode].bits() != 0 || m_lock_keys[keycode]; }

    // The keysym at the first level of the key in the layout active now, which asks the server on
    // `connection` (the one the map was read on); 0 when the key has none there. Only for shortcut
    // presses: typed keys must never be looked up.
    std::uint32_t level_zero_keysym(const pellix_platform::x11::Connection& connection, std::uint8_t keycode) const;

private:
    struct ReleaseContext {
        void operator()(xkb_context* context) const;
    };
    struct ReleaseKeymap {
        void operator()(xkb_keymap* keymap) const;
    };

    KeyboardMap(std::unique_ptr<xkb_context, ReleaseContext> context, std::unique_ptr<xkb_keymap, ReleaseKeymap> keymap,
        std::int32_t device);

    std::uint32_t active_layout(const pellix_platform::x11::Connection& connection, std::uint8_t keycode) const;

    std::unique_ptr<xkb_context, ReleaseContext> m_context;
    std::unique_ptr<xkb_keymap, ReleaseKeymap> m_keymap;
    std::int32_t m_device;
    std::array<Modifiers, 256> m_modifiers{};
    // Keys bound to Lock, Mod2, Mod3 or Mod5 (Caps Lock, Num Lock, AltGr): modifiers, but none
    // that a shortcut is written with.
    std::array<bool, 256> m_lock_keys{};
};

} // namespace pellix_bridge::keys
