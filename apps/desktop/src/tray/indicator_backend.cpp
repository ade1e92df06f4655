#include "tray/indicator_backend.hpp"

#include <utility>

#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "pellix_core/error.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/main_thread.hpp"

namespace pellix_desktop_lib::tray {

struct IndicatorBackend::Item {
    AppIndicator* indicator = nullptr;
    std::function<void(std::string)> on_choice;
    GtkAccelGroup* accelerators = nullptr;

    ~Item()
    {
        if (indicator != nullptr)
            g_object_unref(indicator);
        if (accelerators != nullptr)
            g_object_unref(accelerators);
    }
};

namespace {

struct Choice {
    std::weak_ptr<IndicatorBackend::Item> item;
    std::string id;
};

void on_activate(GtkMenuItem*, gpointer data)
{
    const auto* choice = static_cast<const Choice*>(data);
    // Copied first: the handler may replace the menu, and this item with it.
    auto item = choice->item.lock();
    std::string id = choice->id;
    if (item)
        item->on_choice(std::move(id));
}

void free_choice(gpointer data, GClosure*) { delete static_cast<Choice*>(data); }

GtkWidget* menu_widget(const std::shared_ptr<IndicatorBackend::Item>& item, const TrayMenu& menu)
{
    GtkWidget* widget = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(widget), item->accelerators);
    for (const MenuRow& row : menu.rows) {
        GtkWidget* entry = row.separator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(row.text.c_str());
        if (!row.separator()) {
            gtk_widget_set_sensitive(entry, row.enabled);
            if (row.accelerator) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse("<Control><Shift>2", &key, &modifiers);
                gtk_widget_add_accelerator(entry, "activate", item->accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
            }
            g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate), new Choice{item, row.id}, free_choice,
                GConnectFlags{});
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
    }
    gtk_widget_show_all(widget);
    return widget;
}

} // namespace

IndicatorBackend::IndicatorBackend(std::shared_ptr<Item> item)
    : m_item(std::move(item))
{
}

IndicatorBackend::~IndicatorBackend()
{
    shell::post_to_main([item = std::move(m_item)] {});
}

// A host can only reach the item over the session bus. Without one, libayatana-appindicator falls
// back to an icon of its own that crashed the process in the checked builds, so no item is made
// and the menu and title go nowhere.
namespace {

bool session_bus_reachable()
{
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error != nullptr)
        g_error_free(error);
    const bool reachable = address != nullptr && *address != '\0';
    g_free(address);
    return reachable;
}

} // namespace

std::shared_ptr<IndicatorBackend> IndicatorBackend::create(const IndicatorIcon& icon, std::function<void(std::string)> on_choice)
{
    auto item = std::make_shared<Item>();
    item->on_choice = std::move(on_choice);
    item->accelerators = gtk_accel_group_new();
    if (!session_bus_reachable()) {
        pellix_core::log::info("pellix_desktop_lib::tray", "no session bus; the menu-bar item is not shown", {});
        return std::shared_ptr<IndicatorBackend>(new IndicatorBackend(std::move(item)));
    }
    item->indicator = app_indicator_new("pellix", icon.name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (icon.folder) {
        app_indicator_set_icon_theme_path(item->indicator, icon.folder->c_str());
        app_indicator_set_icon_full(item->indicator, icon.name.c_str(), "Pellix");
    }
    app_indicator_set_title(item->indicator, "Pellix");
    app_indicator_set_status(item->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return std::shared_ptr<IndicatorBackend>(new IndicatorBackend(std::move(item)));
}

pellix_core::Result<void> IndicatorBackend::install_menu(const TrayMenu& menu)
{
    // GTK would show a broken text as nothing at all, so it is refused here, keeping the old menu
    // (an update's version comes from the release feed).
    for (const MenuRow& row : menu.rows) {
        if (!g_utf8_validate(row.text.data(), static_cast<gssize>(row.text.size()), nullptr))
            return std::unexpected(pellix_core::CoreError::invalid_input("menu text is not UTF-8: " + row.id));
    }
    shell::post_to_main([item = m_item, menu] {
        if (item->indicator == nullptr)
            return;
        app_indicator_set_menu(item->indicator, GTK_MENU(menu_widget(item, menu)));
    });
    return {};
}

void IndicatorBackend::set_title(const std::optional<std::string>& title)
{
    shell::post_to_main([item = m_item, title] {
        if (item->indicator == nullptr)
            return;
        // The guide keeps hosts from resizing the item at every tick.
        app_indicator_set_label(item->indicator, title ? title->c_str() : "", title ? "● 00:00:00" : "");
    });
}

} // namespace pellix_desktop_lib::tray
