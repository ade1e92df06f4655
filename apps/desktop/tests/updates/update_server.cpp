/*
 * Runs a libsoup HTTPS server on a thread with its own GLib main context, while the test's thread
 * configures and observes it through shared Internals. Starting blocks until the server thread
 * reports a port or a failure. Each request is counted and its response copied under the mutex,
 * then answered with the mutex released. Work on paused messages and on the loop is posted to the
 * server's context, so it runs on the server's thread. Destruction must quit the loop and join the
 * thread before the loop and context are released.
 */
#include "update_server.hpp"

#include <chrono>

#include <libsoup/soup.h>

namespace pellix_update_testing {

struct UpdateServer::Internals {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    SoupServer* server = nullptr;
    // Stays 0 unless listening succeeded. The server thread writes it before setting `started`
    // under the mutex, so whoever has waited for `started` may read it without the lock.
    unsigned port = 0;
    std::string failure;
    bool started = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Response> responses; // guarded by mutex
    std::map<std::string, int> counts; // guarded by mutex
    // Touched on the server's thread only.
    std::vector<SoupServerMessage*> stalled;
};

namespace {

// A redirect takes precedence over a file, and a file over `body`.
void answer(SoupServerMessage* message, const Response& response)
{
    if (response.redirect) {
        soup_server_message_set_redirect(message, 302, response.redirect->c_str());
        return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // Chunked encoding sends no Content-Length, so each chunked body must be marked complete
    // below, or the client would keep waiting for more.
    if (!response.announce_length)
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    if (response.file) {
        GMappedFile* mapped = g_mapped_file_new(response.file->c_str(), false, nullptr);
        if (!mapped) {
            soup_server_message_set_status(message, 500, nullptr);
            return;
        }
        GBytes* bytes = g_mapped_file_get_bytes(mapped);
        // The GBytes holds its own reference to the mapping, which therefore outlives this unref.
        g_mapped_file_unref(mapped);
        soup_message_body_append_bytes(body, bytes);
        g_bytes_unref(bytes);
        if (!response.announce_length)
            soup_message_body_complete(body);
        return;
    }
    // Several pieces, so the client sees several chunks even when the transport would not split.
    constexpr std::size_t piece = 64 * 1024;
    for (std::size_t at = 0; at < response.body.size(); at += piece) {
        // The last piece may be shorter: 150,000 bytes go out as 65,536, 65,536 and 18,928.
        const std::size_t length = std::min(piece, response.body.size() - at);
        soup_message_body_append(body, SOUP_MEMORY_COPY, response.body.data() + at, length);
    }
    if (!response.announce_length)
        soup_message_body_complete(body);
}

void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto& internals = *static_cast<UpdateServer::Internals*>(data);
    std::optional<Response> response;
    {
        std::lock_guard lock(internals.mutex);
        // Counted before the lookup, so a path that ends in 404 is counted as well.
        ++internals.counts[path];
        if (auto found = internals.responses.find(path); found != internals.responses.end())
            response = found->second;
    }
    internals.changed.notify_all();
    if (!response) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    answer(message, *response);
    // The answer is already filled in when the message is paused, so unpausing is all that is
    // needed to send it.
    if (response->stall) {
        soup_server_message_pause(message);
        internals.stalled.push_back(message);
    }
}

gboolean unpause_all(gpointer data)
{
    auto& internals = *static_cast<UpdateServer::Internals*>(data);
    for (SoupServerMessage* message : internals.stalled)
        soup_server_message_unpause(message);
    internals.stalled.clear();
    return G_SOURCE_REMOVE;
}

void serve_on_thread(UpdateServer::Internals& internals, std::string certificate, std::string key)
{
    // libsoup attaches its listening sockets to the thread's default context, so this must come
    // before the server starts listening.
    g_main_context_push_thread_default(internals.context);
    GError* error = nullptr;
    GTlsCertificate* tls = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), &error);
    if (tls) {
        internals.server = soup_server_new("tls-certificate", tls, nullptr);
        g_object_unref(tls);
        soup_server_add_handler(internals.server, nullptr, &handle, &internals, nullptr);
        // Port 0 lets the system choose a free port, which is then read back from the server's
        // address.
        if (soup_server_listen_local(internals.server, 0,
                static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS), &error)) {
            GSList* uris = soup_server_get_uris(internals.server);
            internals.port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        }
    }
    {
        std::lock_guard lock(internals.mutex);
        if (error)
            internals.failure = error->message;
        // Set after a failure too, since start() waits for this flag and would otherwise never
        // return.
        internals.started = true;
    }
    g_clear_error(&error);
    internals.changed.notify_all();
    if (internals.port != 0)
        g_main_loop_run(internals.loop);
    if (internals.server)
        g_object_unref(internals.server);
    g_main_context_pop_thread_default(internals.context);
}

} // namespace

UpdateServer::UpdateServer()
    : m_internals(std::make_unique<Internals>())
{
    m_internals->context = g_main_context_new();
    m_internals->loop = g_main_loop_new(m_internals->context, false);
}

std::expected<std::unique_ptr<UpdateServer>, std::string> UpdateServer::start(
    const std::filesystem::path& certificate, const std::filesystem::path& key)
{
    std::unique_ptr<UpdateServer> server(new UpdateServer);
    Internals& internals = *server->m_internals;
    // The thread gets a reference to the Internals on the heap, whose address stays the same when
    // the UpdateServer pointer is handed to the caller.
    server->m_thread = std::thread(serve_on_thread, std::ref(internals), certificate.string(), key.string());
    std::unique_lock lock(internals.mutex);
    internals.changed.wait(lock, [&] { return internals.started; });
    // Returning here destroys `server`, which joins the thread. The lock is declared later and so
    // is released first.
    if (internals.port == 0)
        return std::unexpected("the update server did not start: " + internals.failure);
    return server;
}

UpdateServer::~UpdateServer()
{
    release_stalled();
    // Posted to the loop's context rather than called directly: a quit made before g_main_loop_run
    // would be lost, whereas a posted one waits for the loop. The release posted just before it
    // runs first.
    g_main_context_invoke(m_internals->context, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, m_internals->loop);
    m_thread.join();
    g_main_loop_unref(m_internals->loop);
    g_main_context_unref(m_internals->context);
}

std::string UpdateServer::url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(m_internals->port) + std::string(path);
}

void UpdateServer::serve(const std::string& path, Response response)
{
    std::lock_guard lock(m_internals->mutex);
    m_internals->responses[path] = std::move(response);
}

int UpdateServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_internals->mutex);
    const auto found = m_internals->counts.find(path);
    return found == m_internals->counts.end() ? 0 : found->second;
}

bool UpdateServer::wait_for_requests(const std::string& path, int count) const
{
    std::unique_lock lock(m_internals->mutex);
    // The count is the total since the server started, not since this call, so requests that have
    // already arrived satisfy it at once.
    return m_internals->changed.wait_for(lock, std::chrono::seconds(10), [&] {
        const auto found = m_internals->counts.find(path);
        return found != m_internals->counts.end() && found->second >= count;
    });
}

void UpdateServer::release_stalled()
{
    // Only messages stalled by the time this runs on the server's thread are released; a later
    // stall needs another call.
    g_main_context_invoke(m_internals->context, &unpause_all, m_internals.get());
}

} // namespace pellix_update_testing
