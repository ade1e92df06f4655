#pragma once

// The text a key press is reported by: the shortcut in the usual symbol notation (⇧⌘S, ⌃⌥←), an
// empty text for typing, or nothing at all. Typing is recorded by its timing only, so a press
// without Control, Alt or Super never yields its character.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace pellix_bridge::keys {

// Bits of the modifiers that are held; Super stands for Command.
enum class Modifier : std::uint8_t { Control = 1, Alt = 2, Shift = 4, Super = 8 };

class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(std::initializer_list<Modifier> held)
    {
        for (Modifier modifier : held)
            m_bits |= static_cast<std::uint8_t>(modifier);
    }
    static constexpr Modifiers from_bits(std::uint8_t bits)
    {
        Modifiers modifiers;
        modifiers.m_bits = bits & 0x0F;
        return modifiers;
    }

    constexpr bool has(Modifier modifier) const { return (m_bits & static_cast<std::uint8_t>(modifier)) != 0; }
    // Control, Alt or Super: what makes a press a shortcut (Shift alone does not).
    constexpr bool makes_shortcut() const { return has(Modifier::Control) || has(Modifier::Alt) || has(Modifier::Super); }
    constexpr std::uint8_t bits() const { return m_bits; }

    friend constexpr bool operator==(Modifiers, Modifiers) = default;

private:
    std::uint8_t m_bits = 0;
};

enum class Repeat { No, Yes };

struct KeyPress {
    // Held when the key went down.
    Modifiers modifiers;
    // A press of a key that is already down: the key is held, not pressed again.
    Repeat repeat = Repeat::No;
    // The key's keysym at the first level of the layout active at the press, unshifted; 0 when the
    // key has none. Only needed when the modifiers make a shortcut.
    std::uint32_t level_zero_keysym = 0;
};

// None for a repeat or for a shortcut key that gives no character; an empty text for a press
// that is no shortcut; otherwise the symbols ⌃ ⌥ ⇧ ⌘ of the held modifiers in that order, then
// the key's name (↩, Space, F5, ...) or its character in full Unicode upper case.
std::optional<std::string> describe_key(const KeyPress& press);

// The name of the keys that have one (Return, Tab, Space, the arrows, F1 to F12, ...).
std::optional<std::string> key_name(std::uint32_t keysym);

} // namespace pellix_bridge::keys
