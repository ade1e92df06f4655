#include "desktop/file_manager_bus.hpp"

#include <memory>
#include <mutex>
#include <string_view>

#include <gio/gio.h>

#include "pellix_core/log/log.hpp"

namespace pellix_platform::desktop {
namespace {

constexpr std::string_view log_target = "pellix_platform::desktop";
constexpr const char* file_manager_name = "org.freedesktop.FileManager1";
constexpr const char* file_manager_path = "/org/freedesktop/FileManager1";
// Questions to the bus daemon itself; a daemon that does not answer in this time has no file
// manager worth waiting for.
constexpr int bus_timeout_ms = 2000;

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectRelease>;
using Variant = std::unique_ptr<GVariant, VariantRelease>;

std::string take_message(GError* error)
{
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// A connection of our own to the current session bus, kept open: a file manager that the bus
// starts for the call gets the call only while its sender is still connected. Opened afresh when
// the bus's address changes or the old connection has closed.
class SessionConnection {
public:
    GDBusConnection* current()
    {
        GError* error = nullptr;
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (found == nullptr) {
            pellix_core::log::debug(log_target, "no session bus", {{"err", take_message(error)}});
            return nullptr;
        }
        std::string address(found);
        g_free(found);
        if (m_connection && address == m_address && !g_dbus_connection_is_closed(m_connection.get()))
            return m_connection.get();
        m_connection.reset(g_dbus_connection_new_for_address_sync(address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        m_address = std::move(address);
        if (!m_connection)
            pellix_core::log::debug(log_target, "session bus refused us", {{"err", take_message(error)}});
        else
            // The process decides when it ends, not the bus.
            g_dbus_connection_set_exit_on_close(m_connection.get(), FALSE);
        return m_connection.get();
    }

private:
    std::string m_address;
    Connection m_connection;
};

Variant ask_bus(GDBusConnection* connection, const char* method, GVariant* parameters, const char* reply_type)
{
    GError* error = nullptr;
    Variant reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, bus_timeout_ms,
        nullptr, &error));
    if (!reply)
        pellix_core::log::debug(log_target, "bus question failed", {{"method", method}, {"err", take_message(error)}});
    return reply;
}

bool file_manager_present(GDBusConnection* connection)
{
    if (Variant owned = ask_bus(connection, "NameHasOwner", g_variant_new("(s)", file_manager_name), "(b)")) {
        gboolean has_owner = FALSE;
        g_variant_get(owned.get(), "(b)", &has_owner);
        if (has_owner)
            return true;
    }
    Variant names = ask_bus(connection, "ListActivatableNames", nullptr, "(as)");
    if (!names)
        return false;
    const gchar** listed = nullptr;
    g_variant_get(names.get(), "(^a&s)", &listed);
    bool activatable = false;
    for (const gchar** name = listed; name != nullptr && *name != nullptr; ++name)
        activatable = activatable || std::string_view(*name) == file_manager_name;
    g_free(listed);
    return activatable;
}

} // namespace

FileManagerAnswer ask_file_manager_to_show(const std::string& file_uri)
{
    static std::mutex lock;
    static SessionConnection session; // guarded by lock
    std::lock_guard held(lock);
    GDBusConnection* connection = session.current();
    if (connection == nullptr || !file_manager_present(connection))
        return FileManagerAnswer::Absent;
    const gchar* uris[] = {file_uri.c_str(), nullptr};
    // Without a callback the call goes out marked as expecting no reply.
    g_dbus_connection_call(connection, file_manager_name, file_manager_path, file_manager_name, "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    GError* error = nullptr;
    if (!g_dbus_connection_flush_sync(connection, nullptr, &error)) {
        pellix_core::log::debug(log_target, "file manager call not sent", {{"err", take_message(error)}});
        return FileManagerAnswer::Absent;
    }
    return FileManagerAnswer::Asked;
}

} // namespace pellix_platform::desktop
