#include "keys/keyboard_map.hpp"

#include <cstdarg>
#include <optional>
#include <utility>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/raw_keys.hpp"

namespace pellix_bridge::keys {
namespace {

namespace x11 = pellix_platform::x11;

// The core modifiers in the protocol's order, as the shortcut modifiers they stand for.
constexpr std::array<std::optional<Modifier>, 8> shortcut_modifier_of_core{
    Modifier::Shift,
    std::nullopt, // Lock
    Modifier::Control,
    Modifier::Alt, // Mod1
    std::nullopt,  // Mod2, usually Num Lock
    std::nullopt,  // Mod3
    Modifier::Super, // Mod4
    std::nullopt,  // Mod5, usually AltGr
};

// The library's own messages name keysyms of the map; they are dropped rather than risk a key
// ever reaching a log.
void discard_library_message(xkb_context*, xkb_log_level, const char*, va_list) {}

struct ReleaseState {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

} // namespace

void KeyboardMap::ReleaseContext::operator()(xkb_context* context) const
{
    xkb_context_unref(context);
}

void KeyboardMap::ReleaseKeymap::operator()(xkb_keymap* keymap) const
{
    xkb_keymap_unref(keymap);
}

KeyboardMap::KeyboardMap(
    std::unique_ptr<xkb_context, ReleaseContext> context, std::unique_ptr<xkb_keymap, ReleaseKeymap> keymap, std::int32_t device)
    : m_context(std::move(context))
    , m_keymap(std::move(keymap))
    , m_device(device)
{
}

x11::X11Result<std::uint8_t> KeyboardMap::enable_xkb(const x11::Connection& connection)
{
    std::uint8_t first_event = 0;
    if (xkb_x11_setup_xkb_extension(connection.raw(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &first_event, nullptr)
        == 0)
        return std::unexpected(x11::Error{std::nullopt, "xkb_x11_setup_xkb_extension"});
    PELLIX_TRY(x11::select_keyboard_map_events(connection));
    return first_event;
}

x11::X11Result<KeyboardMap> KeyboardMap::read(const x11::Connection& connection)
{
    xcb_connection_t* raw = connection.raw();
    std::unique_ptr<xkb_context, ReleaseContext> context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return std::unexpected(x11::Error{std::nullopt, "xkb_context_new"});
    xkb_context_set_log_fn(context.get(), &discard_library_message);

    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(raw);
    if (device < 0)
        return std::unexpected(x11::Error{std::nullopt, "xkb_x11_get_core_keyboard_device_id"});
    std::unique_ptr<xkb_keymap, ReleaseKeymap> keymap(
        xkb_x11_keymap_new_from_device(context.get(), raw, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return std::unexpected(x11::Error{std::nullopt, "xkb_x11_keymap_new_from_device"});

    const x11::ModifierKeycodes core = PELLIX_TRY(x11::modifier_keycodes(connection));
    KeyboardMap map(std::move(context), std::move(keymap), device);
    for (std::size_t modifier = 0; modifier < core.size(); ++modifier) {
        for (xcb_keycode_t keycode : core[modifier]) {
            if (const auto shortcut = shortcut_modifier_of_core[modifier])
                map.m_modifiers[keycode] = Modifiers::from_bits(map.m_modifiers[keycode].bits() | static_cast<std::uint8_t>(*shortcut));
            else
                map.m_lock_keys[keycode] = true;
        }
    }
    return map;
}

std::uint32_t KeyboardMap::level_zero_keysym(const x11::Connection& connection, std::uint8_t keycode) const
{
    const xkb_keysym_t* keysyms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap.get(), keycode, active_layout(connection, keycode), 0, &keysyms);
    return count == 1 ? keysyms[0] : 0;
}

// Asked for at each shortcut press rather than followed through XKB's state events: those come
// with every modifier press and release, typing included, while shortcuts are rare enough for a
// round trip each. The answer is the state just after the press, which is the one it was made in
// unless a layout switch came between.
std::uint32_t KeyboardMap::active_layout(const x11::Connection& connection, std::uint8_t keycode) const
{
    const std::unique_ptr<xkb_state, ReleaseState> state(
        xkb_x11_state_new_from_device(m_keymap.get(), connection.raw(), m_device));
    // Without an answer the first layout names the key; possibly wrongly, but better than not at all.
    if (!state)
        return 0;
    // A layout the key lacks wraps to one it has, as the key itself then types.
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), keycode);
    return layout == XKB_LAYOUT_INVALID ? 0 : layout;
}

} // namespace pellix_bridge::keys
