/*
 * Takes a snapshot of the applications GIO reports as installed and answers lookups from it by
 * linear search. installed() builds the vector once; by_id() and matching() then return pointers
 * into it, or null when nothing fits. Such a pointer is good only while the DesktopEntries object
 * it came from lives. Where several entries fit, the first in GIO's order wins.
 */
#include <memory>
#include <string>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "pellix_platform/identity/app_identity.hpp"

namespace pellix_platform::identity {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

std::string text_or_empty(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

std::string basename_of(std::string_view path)
{
    // "/usr/bin/gedit" gives "gedit"; a text without a slash comes back whole, and one that ends
    // in a slash gives an empty string.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i]))
            return false;
    }
    return true;
}

} // namespace

DesktopEntries DesktopEntries::installed()
{
    std::vector<DesktopEntry> entries;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr; item = item->next) {
        // The list comes with a reference to each item. Holding it here releases it on the
        // `continue` path too, so g_list_free() below has just the links left to free.
        std::unique_ptr<GAppInfo, ObjectUnref> info(G_APP_INFO(item->data));
        if (!G_IS_DESKTOP_APP_INFO(info.get()))
            continue;
        std::string id = text_or_empty(g_app_info_get_id(info.get()));
        // "org.gnome.Maps.desktop" is stored as "org.gnome.Maps", the form by_id() compares with.
        if (id.ends_with(".desktop"))
            id.resize(id.size() - 8);
        entries.push_back(DesktopEntry{
            .id = std::move(id),
            .name = text_or_empty(g_app_info_get_name(info.get())),
            .startup_wm_class = text_or_empty(g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info.get()))),
            .executable = basename_of(text_or_empty(g_app_info_get_executable(info.get()))),
        });
    }
    g_list_free(all);
    return DesktopEntries(std::move(entries));
}

const DesktopEntry* DesktopEntries::by_id(std::string_view id) const
{
    for (const DesktopEntry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const DesktopEntry* DesktopEntries::matching(std::string_view wm_class, std::string_view executable) const
{
    // Entries without a window class or executable store an empty string, so an empty hint would
    // match the first of them; hence both checks for empty.
    if (!wm_class.empty()) {
        for (const DesktopEntry& entry : m_entries) {
            if (equal_ignoring_ascii_case(entry.startup_wm_class, wm_class))
                return &entry;
        }
    }
    if (!executable.empty()) {
        for (const DesktopEntry& entry : m_entries) {
            if (entry.executable == executable)
                return &entry;
        }
    }
    return nullptr;
}

} // namespace pellix_platform::identity
