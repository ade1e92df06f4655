/*
 * Turns JSON menu items into entries, shows them as a GTK pop-up menu and passes the choice to a
 * callback. popup_menu hangs an OpenMenu on the menu widget: activating an item records its index
 * there, and the menu's deactivation queues an idle step that gives the answer and destroys the
 * widget. The open pointer names the menu on screen, and it is what open_menu_json and
 * choose_in_open_menu work on.
 */
#include "windows/native_menu.hpp"

#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "bridge/invocation.hpp"

namespace pellix_desktop_lib::windows {
namespace {

using pellix_core::CoreError;
using pellix_core::json::Node;

constexpr const char* state_key = "pellix-menu";

struct OpenMenu {
    GtkWidget* menu = nullptr;
    std::string label;
    std::vector<MenuEntry> entries;
    std::vector<GtkWidget*> items; // one per entry, separators too
    std::optional<std::size_t> chosen;
    MenuAnswer answer;
    bool answered = false;
};

OpenMenu* open = nullptr; // the menu on screen now; main thread only

// Reached from both the idle step after closing and the menu's destroy handler; whichever comes
// first answers, and the flag makes the other do nothing.
void answer_once(OpenMenu& state)
{
    if (state.answered)
        return;
    state.answered = true;
    // When a newer menu has replaced this one, open already points to the newer state and must be
    // left alone. Clearing it before the call lets the answer open another menu.
    if (open == &state)
        open = nullptr;
    // The callback is moved to a local so that it stays alive even if calling it destroys the
    // menu, and the state with it.
    auto answer = std::move(state.answer);
    answer(state.chosen);
}

GtkWidget* item_for(const MenuEntry& entry)
{
    if (entry.separator)
        return gtk_separator_menu_item_new();
    // What counts is whether checked holds a value: false still gives a check item, only without
    // its mark, and no value gives a plain item.
    GtkWidget* item = entry.checked ? gtk_check_menu_item_new_with_label(entry.text.c_str())
                                    : gtk_menu_item_new_with_label(entry.text.c_str());
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), FALSE);
    if (GtkWidget* text = gtk_bin_get_child(GTK_BIN(item)); text != nullptr && GTK_IS_LABEL(text))
        gtk_label_set_use_markup(GTK_LABEL(text), FALSE);
    // Before the activate handler: setting the mark activates the item.
    if (entry.checked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *entry.checked);
    gtk_widget_set_sensitive(item, entry.enabled);
    return item;
}

// The entry as its item shows it: the text is the label's own, after GTK read it.
std::string entry_json(const MenuEntry& entry, GtkWidget* item)
{
    if (entry.separator)
        return R"("separator")";
    GtkWidget* text = gtk_bin_get_child(GTK_BIN(item));
    const char* shown = text != nullptr && GTK_IS_LABEL(text) ? gtk_label_get_text(GTK_LABEL(text)) : "";
    // The object is left open here so that checked is written only for entries that have it. An
    // enabled, unmarked check item "Mute" ends up as
    // {"text":"Mute","enabled":true,"checked":false}.
    std::string json = fmt::format(R"({{"text":{},"enabled":{})", bridge::json_string(shown), entry.enabled);
    if (entry.checked)
        json += fmt::format(R"(,"checked":{})", *entry.checked);
    return json + "}";
}

} // namespace

// The first bad item fails the whole list, so a caller never gets a partly read menu. A null
// pointer is treated like a value that is not an array, while an empty array gives an empty list.
pellix_core::Result<std::vector<MenuEntry>> read_menu_entries(const Node* items)
{
    const Node::Array* array = items != nullptr ? items->as_array() : nullptr;
    if (array == nullptr)
        return std::unexpected(CoreError::invalid_input("menu items must be an array"));
    std::vector<MenuEntry> entries;
    for (const Node& item : *array) {
        if (const std::string* word = item.as_string(); word != nullptr && *word == "separator") {
            MenuEntry line;
            line.separator = true;
            entries.push_back(std::move(line));
            continue;
        }
        const Node* text = item.as_object() != nullptr ? item.find("text") : nullptr;
        if (text == nullptr || text->as_string() == nullptr)
            return std::unexpected(CoreError::invalid_input("a menu item is \"separator\" or {text, enabled, checked}"));
        MenuEntry entry;
        entry.text = *text->as_string();
        for (const char* key : {"enabled", "checked"}) {
            // A missing or null flag keeps the default of MenuEntry: enabled is true and checked
            // has no value.
            const Node* flag = item.find(key);
            if (flag == nullptr || flag->is_null())
                continue;
            if (flag->as_bool() == nullptr)
                return std::unexpected(CoreError::invalid_input(fmt::format("a menu item's {} must be true or false", key)));
            if (key == std::string_view("enabled"))
                entry.enabled = *flag->as_bool();
            else
                entry.checked = *flag->as_bool();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

pellix_core::Result<void> popup_menu(GtkWindow* over, std::string label, std::vector<MenuEntry> entries, MenuAnswer answer)
{
    // The menu is anchored to the window's GDK surface, so the window must be realised and mapped.
    // Nothing has been built yet, and on this error the answer is dropped uncalled.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(over));
    if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(over)))
        return std::unexpected(CoreError::invalid_input(fmt::format("window {} is not on screen", label)));
    // This only deactivates the old menu. Its answer comes from its own idle step, by which time
    // open may already name the new menu.
    if (open != nullptr)
        gtk_menu_shell_cancel(GTK_MENU_SHELL(open->menu));

    GtkWidget* menu = gtk_menu_new();
    auto* state = new OpenMenu{menu, std::move(label), std::move(entries), {}, std::nullopt, std::move(answer)};
    // The menu owns its state, freed when the menu is.
    g_object_set_data_full(G_OBJECT(menu), state_key, state, +[](gpointer data) { delete static_cast<OpenMenu*>(data); });
    for (std::size_t index = 0; index < state->entries.size(); ++index) {
        GtkWidget* item = item_for(state->entries[index]);
        // The index travels in the pointer value itself, so nothing is allocated for it. Entry 0
        // is stored as a null pointer and reads back as 0.
        g_object_set_data(G_OBJECT(item), "pellix-index", GSIZE_TO_POINTER(index));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
            static_cast<OpenMenu*>(data)->chosen = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(activated), "pellix-index"));
        }), state);
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        state->items.push_back(item);
    }
    // A chosen item is activated right after the menu deactivates: the answer waits for both.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
        // The extra reference keeps the menu and its state alive until the idle step has run, even
        // if the window is destroyed in between; the source releases it afterwards.
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
            auto* closed = static_cast<GtkWidget*>(data);
            if (auto* state = static_cast<OpenMenu*>(g_object_get_data(G_OBJECT(closed), state_key)))
                answer_once(*state);
            gtk_widget_destroy(closed);
            return G_SOURCE_REMOVE;
        }, g_object_ref(shell), g_object_unref);
    }), nullptr);
    // Covers a menu destroyed without having been closed first, as when its window goes away, so
    // the callback is not left waiting.
    g_signal_connect(menu, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { answer_once(*static_cast<OpenMenu*>(data)); }), state);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(over), nullptr);
    // Its window closed under it: the menu goes too, unchosen. GTK only detaches it.
    g_signal_connect_object(over, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { gtk_widget_destroy(GTK_WIDGET(data)); }),
        menu, GConnectFlags{});

    int x = 0;
    int y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
    gdk_window_get_device_position(surface, pointer, &x, &y, nullptr);
    // The menu's top left corner goes to the bottom right corner of a one-pixel square at the
    // pointer. With the pointer at 40, 25 that is 41, 26, unless GDK shifts the menu to fit the
    // screen.
    const GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &at, GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_WEST, nullptr);
    if (!gtk_widget_get_visible(gtk_widget_get_toplevel(menu))) {
        // GTK gives up on a menu whose grab failed, saying nothing.
        state->answered = true;
        // With the flag set above, the destroy handler does not call the answer, so the returned
        // error is the caller's only reply.
        gtk_widget_destroy(menu);
        return std::unexpected(CoreError::platform("the menu could not be shown"));
    }
    open = state;
    return {};
}

std::string open_menu_json()
{
    if (open == nullptr)
        return "null";
    std::string items;
    for (std::size_t index = 0; index < open->entries.size(); ++index)
        items += (items.empty() ? "" : ",") + entry_json(open->entries[index], open->items[index]);
    return fmt::format(R"({{"label":{},"items":[{}]}})", bridge::json_string(open->label), items);
}

pellix_core::Result<void> choose_in_open_menu(std::optional<std::size_t> index)
{
    if (open == nullptr)
        return std::unexpected(CoreError::invalid_input("no menu is open"));
    // Cancelling takes the same path as a user's dismissal: the answer follows from the idle step,
    // after this has returned.
    if (!index) {
        gtk_menu_shell_cancel(GTK_MENU_SHELL(open->menu));
        return {};
    }
    // With three entries, 0 to 2 pass and 3 is refused. Separators count, as items has a widget
    // for each of them too.
    if (*index >= open->entries.size())
        return std::unexpected(CoreError::invalid_input(fmt::format("the menu has no entry {}", *index)));
    const MenuEntry& entry = open->entries[*index];
    if (entry.separator || !entry.enabled)
        return std::unexpected(CoreError::invalid_input(fmt::format("entry {} of the menu cannot be chosen", *index)));
    // TRUE makes GTK close the menu as well, so the deactivate handler runs and the answer arrives
    // as it does after a click.
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(open->menu), open->items[*index], TRUE);
    return {};
}

} // namespace pellix_desktop_lib::windows
