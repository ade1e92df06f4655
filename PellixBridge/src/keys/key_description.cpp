/*
 * Turns a key press into the text it is reported by, with no state beyond two constant tables.
 * describe_key first settles repeats and presses without a shortcut modifier. For the rest it
 * looks up the key's name, falls back to the upper-case character of its keysym, and puts the
 * modifier symbols in front.
 */
#include "keys/key_description.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <xkbcommon/xkbcommon.h>

namespace pellix_bridge::keys {
namespace {

// The order here is the order of the symbols in the text: Shift and Super with the keysym of s
// give ⇧⌘S.
constexpr std::array<std::pair<Modifier, std::string_view>, 4> modifier_symbols{{
    {Modifier::Control, "\u2303"},
    {Modifier::Alt, "\u2325"},
    {Modifier::Shift, "\u21E7"},
    {Modifier::Super, "\u2318"},
}};

constexpr std::array<std::pair<std::uint32_t, std::string_view>, 26> key_names{{
    {XKB_KEY_Return, "\u21A9"},
    {XKB_KEY_Tab, "\u21E5"},
    {XKB_KEY_space, "Space"},
    {XKB_KEY_BackSpace, "\u232B"},
    {XKB_KEY_Escape, "\u238B"},
    {XKB_KEY_Delete, "\u2326"},
    {XKB_KEY_Left, "\u2190"},
    {XKB_KEY_Right, "\u2192"},
    {XKB_KEY_Down, "\u2193"},
    {XKB_KEY_Up, "\u2191"},
    {XKB_KEY_Home, "\u2196"},
    {XKB_KEY_End, "\u2198"},
    {XKB_KEY_Prior, "\u21DE"},
    {XKB_KEY_Next, "\u21DF"},
    {XKB_KEY_F1, "F1"},
    {XKB_KEY_F2, "F2"},
    {XKB_KEY_F3, "F3"},
    {XKB_KEY_F4, "F4"},
    {XKB_KEY_F5, "F5"},
    {XKB_KEY_F6, "F6"},
    {XKB_KEY_F7, "F7"},
    {XKB_KEY_F8, "F8"},
    {XKB_KEY_F9, "F9"},
    {XKB_KEY_F10, "F10"},
    {XKB_KEY_F11, "F11"},
    {XKB_KEY_F12, "F12"},
}};

// The character of a keysym in upper case; none for keysyms without one, and for control
// characters (keypad Enter gives a carriage return), which would only garble a keys overlay.
std::optional<std::string> upper_case_character(std::uint32_t keysym)
{
    // Gives 0 for a keysym without a character, which the first range below also turns away.
    const std::uint32_t code_point = xkb_keysym_to_utf32(keysym);
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0))
        return std::nullopt;
    std::string upper;
    // Works on a string, not on one code point, since upper case can be longer: ß becomes SS. The
    // root locale keeps i from becoming İ under a Turkish one.
    icu::UnicodeString(static_cast<UChar32>(code_point)).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    if (upper.empty())
        return std::nullopt;
    return upper;
}

} // namespace

std::optional<std::string> key_name(std::uint32_t keysym)
{
    for (const auto& [named, name] : key_names) {
        if (named == keysym)
            return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> describe_key(const KeyPress& press)
{
    // Comes before the shortcut test, so a held letter gives nothing rather than an empty text for
    // each repeat.
    if (press.repeat == Repeat::Yes)
        return std::nullopt;
    if (!press.modifiers.makes_shortcut())
        return std::string();

    // Names go first: Space would otherwise pass as a blank, and Return or Tab would be dropped as
    // control characters.
    std::optional<std::string> key = key_name(press.level_zero_keysym);
    if (!key)
        key = upper_case_character(press.level_zero_keysym);
    if (!key)
        return std::nullopt;
    std::string text;
    for (const auto& [modifier, symbol] : modifier_symbols) {
        if (press.modifiers.has(modifier))
            text += symbol;
    }
    return text + *key;
}

} // namespace pellix_bridge::keys
