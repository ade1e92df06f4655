#pragma once

// A pop-up menu of plain entries over one of the shell's windows, at the pointer. A label is
// shown as the text it is (no mnemonic, no markup: other programs' window titles reach it), an
// entry with a check state is a check item, a separator is a line, a disabled entry cannot be
// chosen. One menu is open at a time: a new one cancels the last. The answer is the chosen
// entry's index, or none, and comes once the menu has closed, after the choice was made.
//
// The open menu can be read and chosen from as a user would (for the test endpoint).
// Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pellix_core/json/node.hpp"
#include "pellix_core/result.hpp"

typedef struct _GtkWindow GtkWindow;

namespace pellix_desktop_lib::windows {

struct MenuEntry {
    bool separator = false;
    std::string text;
    bool enabled = true;
    std::optional<bool> checked;
};

using MenuAnswer = std::function<void(std::optional<std::size_t> chosen)>;

// `items` is an array of "separator" or {text, enabled?, checked?}; InvalidInput otherwise.
[[nodiscard]] pellix_core::Result<std::vector<MenuEntry>> read_menu_entries(const pellix_core::json::Node* items);

// Shows the menu over `over` (the window of `label`); `answer` is called exactly once. A menu the
// window system would not show (another program holds the pointer) fails at once, unanswered.
[[nodiscard]] pellix_core::Result<void> popup_menu(
    GtkWindow* over, std::string label, std::vector<MenuEntry> entries, MenuAnswer answer);

// The menu open now as {"label": …, "items": [...]} in the form read_menu_entries reads, each
// text as its label shows it, or null.
std::string open_menu_json();

// Chooses entry `index` of the open menu as a click does, or with none closes it unchosen.
// InvalidInput when no menu is open or the entry cannot be chosen.
[[nodiscard]] pellix_core::Result<void> choose_in_open_menu(std::optional<std::size_t> index);

} // namespace pellix_desktop_lib::windows
