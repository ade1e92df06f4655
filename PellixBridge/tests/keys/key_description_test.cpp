/*
 * Checks how one key press becomes the text shown for it, through describe_key and the key_name
 * lookup. Three outcomes are kept apart: a shortcut gives its symbols and key, ordinary typing
 * gives an empty text, and a press that should not be reported gives no value. Control, Alt or
 * Super makes a shortcut; Shift alone does not. The tables feed presses in directly, so no display
 * is needed.
 */
#include "keys/key_description.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon.h>

namespace pellix_bridge::keys {
namespace {

using M = Modifier;

struct Case {
    const char* name;
    KeyPress press;
    // No value and an empty text are different answers: the first reports nothing, the second
    // still marks that a key was typed.
    std::optional<std::string> expected;
};

TEST(DescribeKey, ShortcutsTypingAndHeldKeys)
{
    // Repeat is decided before the rest: a held z gives no value with or without Super. Without a
    // shortcut modifier even keysym 0 gives an empty text, while with Control it gives no value,
    // as there is nothing to write after the symbol. Sharp s shows that upper-casing works on
    // text, since one letter becomes two.
    const std::vector<Case> cases = {
        // shortcuts as the overlay shows them
        {"command shift s", {{M::Super, M::Shift}, Repeat::No, XKB_KEY_s}, "⇧⌘S"},
        {"control option left arrow", {{M::Control, M::Alt}, Repeat::No, XKB_KEY_Left}, "⌃⌥←"},
        {"command space", {{M::Super}, Repeat::No, XKB_KEY_space}, "⌘Space"},
        {"command c", {{M::Super}, Repeat::No, XKB_KEY_c}, "⌘C"},
        {"command tab", {{M::Super}, Repeat::No, XKB_KEY_Tab}, "⌘⇥"},
        {"control f5", {{M::Control}, Repeat::No, XKB_KEY_F5}, "⌃F5"},
        {"shift digit keeps the unshifted character", {{M::Super, M::Shift}, Repeat::No, XKB_KEY_1}, "⇧⌘1"},
        // the symbols come in one order, whatever was pressed first
        {"all four modifiers", {{M::Super, M::Shift, M::Alt, M::Control}, Repeat::No, XKB_KEY_a}, "⌃⌥⇧⌘A"},
        {"alt shift", {{M::Shift, M::Alt}, Repeat::No, XKB_KEY_k}, "⌥⇧K"},
        // full Unicode upper case
        {"sharp s becomes two letters", {{M::Super}, Repeat::No, XKB_KEY_ssharp}, "⌘SS"},
        {"latin with diaeresis", {{M::Control}, Repeat::No, XKB_KEY_adiaeresis}, "⌃Ä"},
        {"cyrillic", {{M::Alt}, Repeat::No, XKB_KEY_Cyrillic_ya}, "⌥Я"},
        {"symbol without case", {{M::Super}, Repeat::No, XKB_KEY_slash}, "⌘/"},
        // typing is recorded by its timing only
        {"a alone", {{}, Repeat::No, XKB_KEY_a}, ""},
        {"shift a", {{M::Shift}, Repeat::No, XKB_KEY_a}, ""},
        {"shift tab", {{M::Shift}, Repeat::No, XKB_KEY_Tab}, ""},
        {"f5 alone", {{}, Repeat::No, XKB_KEY_F5}, ""},
        {"unknown key alone", {{}, Repeat::No, 0}, ""},
        // no text at all
        {"held command z repeats nothing", {{M::Super}, Repeat::Yes, XKB_KEY_z}, std::nullopt},
        {"held letter repeats nothing", {{}, Repeat::Yes, XKB_KEY_z}, std::nullopt},
        {"shortcut key without a character", {{M::Super}, Repeat::No, XKB_KEY_F13}, std::nullopt},
        {"shortcut key without a keysym", {{M::Control}, Repeat::No, 0}, std::nullopt},
        {"keypad enter is a control character", {{M::Super}, Repeat::No, XKB_KEY_KP_Enter}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_key(c.press), c.expected);
    }
}

TEST(DescribeKey, NamedKeysUseTheirNames)
{
    struct Named {
        xkb_keysym_t keysym;
        const char* name;
    };
    const std::vector<Named> named = {
        {XKB_KEY_Return, "↩"},
        {XKB_KEY_Tab, "⇥"},
        {XKB_KEY_space, "Space"},
        {XKB_KEY_BackSpace, "⌫"},
        {XKB_KEY_Escape, "⎋"},
        {XKB_KEY_Delete, "⌦"},
        {XKB_KEY_Left, "←"},
        {XKB_KEY_Right, "→"},
        {XKB_KEY_Down, "↓"},
        {XKB_KEY_Up, "↑"},
        {XKB_KEY_Home, "↖"},
        {XKB_KEY_End, "↘"},
        {XKB_KEY_Prior, "⇞"},
        {XKB_KEY_Next, "⇟"},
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
    };
    // Catches a row lost in editing, which the loop below would not notice.
    ASSERT_EQ(named.size(), 26u);
    for (const Named& key : named) {
        SCOPED_TRACE(key.name);
        // Super makes each key a shortcut; alone it would give an empty text and its name would go
        // unchecked.
        EXPECT_EQ(describe_key({{M::Super}, Repeat::No, key.keysym}), std::string("⌘") + key.name);
    }
    // Keys of the same family that have no name of their own.
    EXPECT_EQ(key_name(XKB_KEY_F13), std::nullopt);
    // Return has a name, but the keypad's Enter is a separate keysym.
    EXPECT_EQ(key_name(XKB_KEY_KP_Enter), std::nullopt);
    // The keysym that X layouts usually give for Shift with Tab, distinct from XKB_KEY_Tab.
    EXPECT_EQ(key_name(XKB_KEY_ISO_Left_Tab), std::nullopt);
}

} // namespace
} // namespace pellix_bridge::keys
