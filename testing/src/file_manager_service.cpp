/*
 * Starts a private D-Bus session bus and can answer on it as a file manager that records which
 * items it was asked to show. start() brings the bus up; serve_file_manager() starts a thread that
 * connects, registers the object and runs a main loop, and waits until that thread reports success
 * or failure. Calls arrive on the serving thread and are stored under the mutex, where
 * wait_for_shown() reads them from the caller's thread. The destructor ends the loop and joins the
 * thread before it frees what both use.
 */
#include "pellix_testing/file_manager_service.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <gio/gio.h>

#include "pellix_testing/scoped_environment.hpp"

namespace pellix_testing {
namespace {

// The argument types must agree with the format string in on_call, which unpacks an array of
// strings followed by one string.
constexpr const char* file_manager_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// Frees the error, so the caller must not use its pointer afterwards. The fixed text for null
// matters: serve_file_manager() waits for a failure that is not empty.
std::string take_error(GError* error)
{
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// Keeps an unset variable apart from one set to an empty text.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace

// Shared by the caller's thread and the serving thread. The address, context and loop are set in
// start() before the thread exists and are not changed while it runs, so they need no lock. Living
// on the heap keeps its address stable for the thread and the D-Bus callback.
struct PrivateSessionBus::State {
    // Restores the caller's bus address after GTestDBus has set and unset its own.
    ScopedEnvironment previous{"DBUS_SESSION_BUS_ADDRESS", environment("DBUS_SESSION_BUS_ADDRESS")};
    GTestDBus* bus = nullptr;
    std::string address;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    std::vector<std::vector<std::string>> shown; // guarded by mutex
    bool serving = false; // guarded by mutex
    std::string failure; // guarded by mutex

    // Runs on the serving thread; data is the State passed when the object was registered.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            const gchar** uris = nullptr;
            const gchar* startup = nullptr;
            // This format allocates only the array, while the strings still belong to parameters.
            // They are therefore copied, and the array alone is freed.
            g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
            std::vector<std::string> listed;
            for (const gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri)
                listed.emplace_back(*uri);
            g_free(uris);
            std::lock_guard lock(state->mutex);
            state->shown.push_back(std::move(listed));
            state->wake.notify_all();
        }
        // The other two methods get the same empty reply without being recorded, so their callers
        // are not left waiting.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void serve()
    {
        // Must come before the object is registered, because GDBus delivers method calls to the
        // context that is the thread's default at registration.
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        // Each step runs only if the one before it succeeded, so error holds the first failure.
        GDBusNodeInfo* node = connection != nullptr ? g_dbus_node_info_new_for_xml(file_manager_xml, &error) : nullptr;
        static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        const bool registered = node != nullptr
            && g_dbus_connection_register_object(
                   connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, &error)
                != 0;
        // DBUS_NAME_FLAG_DO_NOT_QUEUE: the name now, or a failure.
        GVariant* owned = registered ? g_dbus_connection_call_sync(connection, "org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                           g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
                                     : nullptr;
        {
            // The block ends the lock before the loop runs; on_call takes the same mutex and would
            // otherwise block for good.
            std::lock_guard lock(mutex);
            serving = owned != nullptr;
            if (!serving)
                failure = take_error(error);
            wake.notify_all();
        }
        if (owned != nullptr) {
            g_variant_unref(owned);
            g_main_loop_run(loop);
        }
        // Reached after the loop has quit or directly after a failed step, so either pointer may
        // be null.
        if (node != nullptr)
            g_dbus_node_info_unref(node);
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }
};

PrivateSessionBus::PrivateSessionBus(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

std::expected<std::unique_ptr<PrivateSessionBus>, std::string> PrivateSessionBus::start()
{
    // The State must exist before the bus goes up, since constructing it reads the caller's bus
    // address, which g_test_dbus_up replaces.
    auto state = std::make_unique<State>();
    state->bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(state->bus);
    const gchar* address = g_test_dbus_get_bus_address(state->bus);
    if (address == nullptr) {
        // State has no destructor that releases the bus, so this early return has to do it.
        g_object_unref(state->bus);
        return std::unexpected("no private bus started");
    }
    state->address = address;
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);
    return std::unique_ptr<PrivateSessionBus>(new PrivateSessionBus(std::move(state)));
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Quit from inside the loop: a quit before the serving thread enters it would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        m_state->loop, nullptr);
    // The source waits in the context until the loop runs it, however late the thread gets there.
    // The context holds its own reference, so ours can go.
    g_source_attach(quit, m_state->context);
    g_source_unref(quit);
    // The thread uses the loop, the context and the bus until it returns, so they may be released
    // only after the join.
    if (m_state->thread.joinable())
        m_state->thread.join();
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
    g_test_dbus_down(m_state->bus);
    g_object_unref(m_state->bus);
}

const std::string& PrivateSessionBus::address() const { return m_state->address; }

std::expected<void, std::string> PrivateSessionBus::serve_file_manager()
{
    State* raw = m_state.get();
    raw->thread = std::thread([raw] { raw->serve(); });
    std::unique_lock lock(raw->mutex);
    // Checking the flags under the lock also covers a thread that reported before this wait began.
    raw->wake.wait(lock, [raw] { return raw->serving || !raw->failure.empty(); });
    if (!raw->serving)
        return std::unexpected("file manager: " + raw->failure);
    return {};
}

std::vector<std::vector<std::string>> PrivateSessionBus::wait_for_shown(
    std::size_t count, std::chrono::milliseconds bound) const
{
    std::unique_lock lock(m_state->mutex);
    // Running out of time is no error: the result may hold fewer than count entries. It is copied
    // while the lock is still held.
    m_state->wake.wait_for(lock, bound, [this, count] { return m_state->shown.size() >= count; });
    return m_state->shown;
}

} // namespace pellix_testing
