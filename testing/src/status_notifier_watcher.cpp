/*
 * Runs a private D-Bus session bus for a test and plays the status item watcher on it, so that a
 * program can register its item there and the test can inspect and click it. A separate thread
 * holds the watcher's connection and answers calls in its own main loop; registrations go into a
 * list guarded by a mutex, and a condition variable wakes the waiting test. Questions to the item
 * travel over a second connection, as blocking calls on the caller's thread. A test starts the
 * bus, waits for an item and hands that item to the text, menu and click calls.
 */
#include "pellix_testing/status_notifier_watcher.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gio/gio.h>

namespace pellix_testing {
namespace {

// GDBus rejects calls to members that are not declared here, so the handlers see only these names.
// Both handlers end in a default answer, so a new method or property needs its own branch there.
constexpr const char* watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Takes ownership of the error and frees it. The text for a null error matters: start() waits for
// serving or a non-empty failure, and an empty text would leave it waiting.
std::string take_error(GError* error)
{
    std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    return message;
}

} // namespace

// The bus, address, context and loop are set before the thread starts and stay until it is joined,
// so serve() reads them without the mutex. The client connection is never touched by serve().
struct SessionBusWithWatcher::State {
    GTestDBus* bus = nullptr;
    std::string address;
    GDBusConnection* client = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    std::vector<RegisteredItem> items; // guarded by mutex
    bool serving = false; // guarded by mutex
    std::string failure; // guarded by mutex

    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* named = nullptr;
            g_variant_get(parameters, "(&s)", &named);
            RegisteredItem item{sender, "/StatusNotifierItem"};
            // An item may register by object path or by bus name. From sender ":1.7",
            // "/org/example/Item" gives service ":1.7" with that path, while "org.example.Item"
            // gives that service with the path "/StatusNotifierItem".
            if (named[0] == '/')
                item.path = named;
            else
                item.service = named;
            std::lock_guard lock(state->mutex);
            state->items.push_back(item);
            state->wake.notify_all();
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
        GError**, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
            return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0)
            return g_variant_new_int32(0);
        // Only the list of items is left here. The path brings its own slash, so ":1.7" and
        // "/StatusNotifierItem" join to ":1.7/StatusNotifierItem"; with no items the builder still
        // yields a typed, empty array.
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        std::lock_guard lock(state->mutex);
        for (const auto& item : state->items)
            g_variant_builder_add(&names, "s", (item.service + item.path).c_str());
        return g_variant_builder_end(&names);
    }

    // Body of the watcher thread. The object is exported before the name is requested, so a
    // program that sees the name on the bus finds the object behind it.
    void serve()
    {
        // GDBus delivers an object's callbacks to the context that was thread-default when it was
        // registered. Without this push they would go to the global default context, which this
        // thread does not run.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        // Each step runs only if the one before it succeeded, so at most one call sets the error
        // and the failure reported is the first.
        GDBusNodeInfo* node = connection != nullptr ? g_dbus_node_info_new_for_xml(watcher_xml, &error) : nullptr;
        static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
        const bool registered = node != nullptr
            && g_dbus_connection_register_object(
                   connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, &error)
                != 0;
        GVariant* owned = registered ? g_dbus_connection_call_sync(connection, "org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                           g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                                     : nullptr;
        {
            std::lock_guard lock(mutex);
            serving = owned != nullptr;
            if (!serving)
                failure = take_error(error);
            wake.notify_all();
        }
        if (owned != nullptr) {
            g_variant_unref(owned);
            // Calls that arrived since the export have been queued in the context and are
            // dispatched from here on.
            g_main_loop_run(loop);
        }
        if (node != nullptr)
            g_dbus_node_info_unref(node);
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }

    // Blocks for at most five seconds. The caller owns the answer and must unref it; on null, the
    // reason is in failed. The floating parameters are consumed by the call, so callers do not
    // release them.
    GVariant* call(const RegisteredItem& item, const std::string& path, const char* interface, const char* method,
        GVariant* parameters, std::string& failed) const
    {
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_sync(client, item.service.c_str(), path.c_str(), interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (answer == nullptr)
            failed = take_error(error);
        return answer;
    }

    std::expected<GVariant*, std::string> property(const RegisteredItem& item, const std::string& name) const
    {
        std::string failed;
        GVariant* answer = call(item, item.path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), failed);
        if (answer == nullptr)
            return std::unexpected(failed);
        GVariant* value = nullptr;
        // Get returns the value boxed in a variant. Unpacking it with "v" takes a new reference,
        // so the value outlives the answer and the caller has to unref it.
        g_variant_get(answer, "(v)", &value);
        g_variant_unref(answer);
        return value;
    }
};

SessionBusWithWatcher::SessionBusWithWatcher(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

std::expected<std::unique_ptr<SessionBusWithWatcher>, std::string> SessionBusWithWatcher::start()
{
    auto state = std::make_unique<State>();
    state->bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(state->bus);
    const gchar* address = g_test_dbus_get_bus_address(state->bus);
    if (address == nullptr) {
        g_object_unref(state->bus);
        return std::unexpected("no private bus started");
    }
    state->address = address;
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->serve(); });
    // The object takes over the state before the first wait, so an early return below runs the
    // destructor, which joins the thread; destroying a std::thread that is still joinable would
    // end the process.
    auto bus = std::unique_ptr<SessionBusWithWatcher>(new SessionBusWithWatcher(std::move(state)));
    {
        std::unique_lock lock(raw->mutex);
        raw->wake.wait(lock, [raw] { return raw->serving || !raw->failure.empty(); });
        if (!raw->serving)
            return std::unexpected("watcher: " + raw->failure);
    }
    GError* error = nullptr;
    raw->client = g_dbus_connection_new_for_address_sync(raw->address.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (raw->client == nullptr)
        return std::unexpected("client: " + take_error(error));
    return bus;
}

SessionBusWithWatcher::~SessionBusWithWatcher()
{
    // The thread is joined before the loop and context are released, because serve() uses them to
    // its end. It also closes the watcher's connection, so both connections are gone before the
    // bus is taken down.
    g_main_loop_quit(m_state->loop);
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->client != nullptr) {
        g_dbus_connection_close_sync(m_state->client, nullptr, nullptr);
        g_object_unref(m_state->client);
    }
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
    g_test_dbus_down(m_state->bus);
    g_object_unref(m_state->bus);
}

const std::string& SessionBusWithWatcher::address() const { return m_state->address; }

// Returns a copy of the first item that registered. Items are never removed from the list, so
// later calls return the same one at once, even if its program has ended.
std::optional<RegisteredItem> SessionBusWithWatcher::wait_for_item(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->wake.wait_for(lock, bound, [this] { return !m_state->items.empty(); }))
        return std::nullopt;
    return m_state->items.front();
}

std::expected<std::string, std::string> SessionBusWithWatcher::item_text(
    const RegisteredItem& item, const std::string& property) const
{
    auto value = m_state->property(item, property);
    if (!value)
        return std::unexpected(value.error());
    // A value of another type gives an empty text, not an error. The text is copied before the
    // value that holds it is released.
    std::string text = g_variant_is_of_type(*value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(*value, G_VARIANT_TYPE_OBJECT_PATH)
        ? g_variant_get_string(*value, nullptr)
        : "";
    g_variant_unref(*value);
    return text;
}

std::expected<std::vector<ExportedEntry>, std::string> SessionBusWithWatcher::menu(const RegisteredItem& item) const
{
    auto path = item_text(item, "Menu");
    if (!path)
        return std::unexpected(path.error());
    std::string failed;
    const gchar* no_properties[] = {nullptr};
    // Asks for everything below entry 0, the root, without a depth limit (-1); the empty name list
    // requests all properties.
    GVariant* answer = m_state->call(item, *path, "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii^as)", 0, -1, no_properties), failed);
    if (answer == nullptr)
        return std::unexpected(failed);
    GVariant* layout = g_variant_get_child_value(answer, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    std::vector<ExportedEntry> entries;
    for (gsize index = 0; index < g_variant_n_children(children); ++index) {
        GVariant* boxed = g_variant_get_child_value(children, index);
        GVariant* child = g_variant_get_variant(boxed);
        ExportedEntry entry;
        GVariant* properties = nullptr;
        // The property map comes with its own reference, released below. The null skips the nested
        // children, so only top-level entries are returned.
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        // The text points into the property map and is copied before that is released. A property
        // that is absent or of another type leaves the entry's field untouched.
        if (g_variant_lookup(properties, "label", "&s", &text))
            entry.label = text;
        if (g_variant_lookup(properties, "type", "&s", &text))
            entry.type = text;
        gboolean enabled = TRUE;
        if (g_variant_lookup(properties, "enabled", "b", &enabled))
            entry.enabled = enabled;
        if (GVariant* shortcut = g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"))) {
            // Only the first key combination is taken: [["Control", "q"], ["F4"]] adds "Control"
            // and "q".
            if (g_variant_n_children(shortcut) > 0) {
                GVariant* keys = g_variant_get_child_value(shortcut, 0);
                for (gsize k = 0; k < g_variant_n_children(keys); ++k) {
                    GVariant* key = g_variant_get_child_value(keys, k);
                    entry.shortcut.emplace_back(g_variant_get_string(key, nullptr));
                    g_variant_unref(key);
                }
                g_variant_unref(keys);
            }
            g_variant_unref(shortcut);
        }
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
        entries.push_back(std::move(entry));
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(answer);
    return entries;
}

std::expected<void, std::string> SessionBusWithWatcher::click(const RegisteredItem& item, std::int32_t id) const
{
    auto path = item_text(item, "Menu");
    if (!path)
        return std::unexpected(path.error());
    std::string failed;
    // Waiting for the reply lets a failed call be reported; success means that the item answered,
    // not that the action behind the entry has finished.
    GVariant* answer = m_state->call(item, *path, "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), failed);
    if (answer == nullptr)
        return std::unexpected(failed);
    g_variant_unref(answer);
    return {};
}

} // namespace pellix_testing
