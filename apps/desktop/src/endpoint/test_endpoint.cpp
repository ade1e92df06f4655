/*
 * Serves the web views' pages, commands, events and files over HTTP on the loopback address.
 * Starting it binds a port, builds the shared state around that port and a fresh token, and writes
 * the info file last, once the handlers are in place. The early handler puts a request to the
 * guard before its body arrives; the second handler then picks a route by method and path. A route
 * answers at once, or pauses the message in a PendingAnswer and completes it later on the main
 * thread. The handlers reach the shared state by a bare pointer, so the server must be
 * disconnected before that state goes.
 */
#include "endpoint/test_endpoint.hpp"

#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include "bridge/asset_range.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_cache.hpp"
#include "bridge/audio_track_file.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/page_bridge.hpp"
#include "endpoint/access_token.hpp"
#include "endpoint/event_stream.hpp"
#include "endpoint/info_file.hpp"
#include "endpoint/request_body.hpp"
#include "endpoint/request_guard.hpp"
#include "endpoint/test_views.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"

namespace pellix_desktop_lib::endpoint {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::endpoint";
// The "=" is part of the prefix, so a bare "--test-endpoint" is no match and counts as not given.
constexpr std::string_view option_prefix = "--test-endpoint=";
constexpr std::string_view ipc_prefix = "/ipc/";
// serve_asset counts on the trailing slash: it cuts one character less than this length so that
// the file path stays absolute.
constexpr std::string_view asset_prefix = "/asset/";
// Bodies are command arguments; anything larger is no call of ours.
constexpr goffset largest_body = 64 << 20;

// The release function is a runtime value, so each use passes its own; g_bytes_unref takes a
// GBytes* and needs the cast, g_object_unref takes a gpointer and does not. A null pointer is
// never released.
template <class T>
using GPointer = std::unique_ptr<T, void (*)(gpointer)>;

// The view borrows the message's own header text, so copy it before keeping it past the handler. A
// header that is present but empty gives an empty view, not none.
std::optional<std::string_view> header(SoupServerMessage* message, const char* name)
{
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
    if (value == nullptr)
        return std::nullopt;
    return std::string_view(value);
}

// An unknown peer address, or one that is not an internet address, counts as not loopback, so the
// guard refuses it.
bool from_loopback(SoupServerMessage* message)
{
    GSocketAddress* address = soup_server_message_get_remote_address(message);
    return address != nullptr && G_IS_INET_SOCKET_ADDRESS(address)
        && g_inet_address_get_is_loopback(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address)));
}

void answer_text(SoupServerMessage* message, unsigned status, std::string_view text)
{
    soup_server_message_set_status(message, status, nullptr);
    // Copied, since callers pass text that dies before libsoup sends the response.
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(), text.size());
}

void answer_json(SoupServerMessage* message, unsigned status, std::string_view json)
{
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, json.data(), json.size());
}

std::expected<bridge::InvocationBody, BodyFailure> body_of(SoupServerMessage* message)
{
    // Released when this function returns, so the view made from it holds only during the
    // read_request_body call.
    GPointer<GBytes> bytes(soup_message_body_flatten(soup_server_message_get_request_body(message)),
        reinterpret_cast<void (*)(gpointer)>(g_bytes_unref));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // An empty body may have a null data pointer; the view then starts at "" with size 0.
    return read_request_body(header(message, "Content-Type"), std::string_view(data != nullptr ? data : "", size));
}

// A call's message between its dispatch and its reply, which may come on any thread and after
// the client went away; the message is referenced until then.
struct PendingAnswer {
    // A reference of our own, given up in answer_with, which leaves this null.
    SoupServerMessage* message;
    // Set by the message's "finished" signal; answer_with then writes nothing.
    bool finished = false;

    // Keeps the message open past the handler's return. The message's signal closure owns a
    // PendingAnswer, which in turn holds a reference to the message; this circle is broken only by
    // answer_with, so a held message needs exactly one call of it, even when the client has gone.
    static std::shared_ptr<PendingAnswer> hold(SoupServerMessage* message)
    {
        auto pending = std::make_shared<PendingAnswer>(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        // The closure owns a shared_ptr of its own on the heap, deleted by the destroy callback
        // when the signal connection goes. So the flag it writes to outlives the caller's copies.
        g_signal_connect_data(message, "finished",
            G_CALLBACK(+[](SoupServerMessage*, gpointer data) { (*static_cast<std::shared_ptr<PendingAnswer>*>(data))->finished = true; }),
            new std::shared_ptr<PendingAnswer>(pending),
            +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingAnswer>*>(data); }, GConnectFlags{});
        // Without the pause libsoup would send the response as soon as the handler returns, before
        // there is an answer.
        soup_server_message_pause(message);
        return pending;
    }

    // Main thread: `respond` writes the answer, unless the client went away.
    template <class Respond>
    void answer_with(Respond&& respond)
    {
        if (!finished) {
            // The response must be complete before the unpause, which lets libsoup send it.
            respond(message);
            soup_server_message_unpause(message);
        }
        g_clear_object(&message);
    }

    void answer(unsigned status, const std::string& json)
    {
        // Capturing by reference is enough, as answer_with calls the lambda before it returns.
        answer_with([&](SoupServerMessage* held) { answer_json(held, status, json); });
    }
};

void serve_invocation(SoupServerMessage* message, std::string_view path)
{
    // "/ipc/open_file" gives "open_file"; further slashes stay in the name.
    const std::string command(path.substr(ipc_prefix.size()));
    if (command.empty()) {
        answer_text(message, SOUP_STATUS_BAD_REQUEST, "no command named");
        return;
    }
    auto body = body_of(message);
    if (!body) {
        // A body of an unsupported type gets 415 in plain text. The other failures get 400 with a
        // JSON string, so a client can read them as it reads a command's rejection.
        if (body.error().fault == BodyFault::UnsupportedType)
            answer_text(message, SOUP_STATUS_UNSUPPORTED_MEDIA_TYPE, body.error().message);
        else
            answer_json(message, SOUP_STATUS_BAD_REQUEST, bridge::json_string(body.error().message));
        return;
    }
    // The default is for a missing header only; an empty one gives an empty label.
    const std::string label(header(message, "X-Pellix-Label").value_or("main"));
    // Held before the dispatch, because the reply may come while dispatch_invocation is still
    // running.
    auto pending = PendingAnswer::hold(message);
    bridge::Reply reply(command, [pending](bridge::ReplyOutcome outcome, std::string json) {
        // The reply may come on any thread, but the message may be touched on the main thread
        // only, so the reply just carries its JSON there.
        shell::post_to_main([pending, outcome, json = std::move(json)] {
            pending->answer(outcome == bridge::ReplyOutcome::Resolve ? SOUP_STATUS_OK : SOUP_STATUS_BAD_REQUEST, json);
        });
    });
    bridge::Invocation invocation{command, std::move(*body), label, std::move(reply)};
    bridge::dispatch_invocation(invocation);
}

// Takes the GET and HEAD paths that no other route claimed, so an unknown path ends here as 404.
void serve_page(SoupServerMessage* message)
{
    // The path as the request has it, still percent-encoded: the lookup decodes it once.
    const char* raw = g_uri_get_path(soup_server_message_get_uri(message));
    auto page = shell::find_page(raw != nullptr ? raw : "/");
    if (!page) {
        answer_text(message, SOUP_STATUS_NOT_FOUND, "no such page");
        return;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    if (auto policy = shell::policy_of(*page))
        soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    // Keeps the browser from storing a page and showing it again later.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_server_message_set_response(message, page->content_type.c_str(), SOUP_MEMORY_COPY, page->bytes.data(), page->bytes.size());
}

// Answers with an opened file, whole or in part, or with the status of its refusal. Both the
// direct route and the audio track thread end here; `what` is the requested path and serves only
// the log.
void answer_asset(SoupServerMessage* message, std::string_view what, std::expected<bridge::AssetFile, bridge::AssetRefusal> file)
{
    if (!file) {
        // Only the first 300 bytes of the path are logged, since the client chooses its length.
        pellix_core::log::warn(log_target, "asset refused",
            {{"path", std::string(what.substr(0, 300))}, {"reason", std::string(bridge::describe(file.error()))}});
        answer_text(message, bridge::refusal_status(file.error()), "refused");
        return;
    }
    GError* error = nullptr;
    // An empty file is not mapped, so a null mapping means failure only when the size is not 0.
    // The error is set only in that case.
    GMappedFile* mapped = file->size() == 0 ? nullptr : g_mapped_file_new_from_fd(file->descriptor(), FALSE, &error);
    if (file->size() != 0 && mapped == nullptr) {
        pellix_core::log::warn(log_target, "asset unreadable", {{"err", error->message}});
        g_error_free(error);
        answer_text(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, "unreadable");
        return;
    }
    // The bytes keep a reference to the mapping, so the file's own handle to it can be dropped
    // just below.
    GPointer<GBytes> whole(mapped != nullptr ? g_mapped_file_get_bytes(mapped) : g_bytes_new(nullptr, 0),
        reinterpret_cast<void (*)(gpointer)>(g_bytes_unref));
    if (mapped != nullptr)
        g_mapped_file_unref(mapped);
    // Ranges are measured against the bytes actually mapped, not the size the file reported
    // earlier.
    const std::uint64_t size = g_bytes_get_size(whole.get());
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // Set before the range is read, so a 416 answer carries these headers too.
    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    const char* range_header = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
    const auto [kind, range] = bridge::read_range(range_header, size);
    if (kind == bridge::RangeAnswer::Unsatisfiable) {
        soup_message_headers_replace(headers, "Content-Range", fmt::format("bytes */{}", size).c_str());
        answer_text(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, "");
        return;
    }
    // Both ends of the range are inclusive, hence the + 1: first 100 and last 199 of 1000 bytes
    // give 100 bytes and "bytes 100-199/1000". The part refers to the whole's memory and copies
    // nothing.
    GPointer<GBytes> part(kind == bridge::RangeAnswer::Whole ? g_bytes_ref(whole.get())
                                                              : g_bytes_new_from_bytes(whole.get(), range.first, range.last - range.first + 1),
        reinterpret_cast<void (*)(gpointer)>(g_bytes_unref));
    if (kind == bridge::RangeAnswer::Part)
        soup_message_headers_replace(headers, "Content-Range", fmt::format("bytes {}-{}/{}", range.first, range.last, size).c_str());
    soup_server_message_set_status(message, kind == bridge::RangeAnswer::Whole ? SOUP_STATUS_OK : SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    soup_message_headers_set_content_type(headers, std::string(bridge::asset_media_type(file->path())).c_str(), nullptr);
    // The response body takes its own reference, which keeps the mapping alive until it is sent,
    // so a large file is never copied into memory of ours.
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), part.get());
}

// Cutting one character less than the prefix keeps the leading slash: "/asset/home/a.png" gives
// "/home/a.png". Without an audio query the scope opens the file at once; with one, the track
// cache supplies it.
void serve_asset(SoupServerMessage* message, std::string_view path, const bridge::AssetScope& scope, const bridge::AudioTrackCache* tracks)
{
    // "/asset/<path>" names the file "asset://localhost/<path>" does.
    const std::string_view file_path = path.substr(asset_prefix.size() - 1);
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    // Three outcomes in two layers: an error for a query that is refused, an empty optional when
    // no track is asked for, else the track.
    const auto track = bridge::audio_track_query(query != nullptr ? query : "");
    if (!track)
        return answer_asset(message, path, std::unexpected(track.error()));
    if (!*track)
        return answer_asset(message, path, scope.open(file_path));
    // Without a cache even a probe gets the refusal here, not the 204 it would get below for a
    // track that is not there.
    if (tracks == nullptr)
        return answer_asset(message, path, std::unexpected(bridge::AssetRefusal::NoSuchTrack));
    // Making the copy may take a while: on a thread of its own, answered on the main thread.
    auto pending = PendingAnswer::hold(message);
    // The path views die with the request's handler, so the thread takes strings of its own. It is
    // detached and holds `tracks` as a bare pointer, so the cache must outlive the work.
    std::thread([pending, tracks, what = std::string(path), file_path = std::string(file_path), asked = **track] {
        // Shared so that the callbacks can be copied freely and can still move the file out, which
        // a value captured in a non-mutable lambda would not allow.
        auto file = std::make_shared<std::expected<bridge::AssetFile, bridge::AssetRefusal>>(tracks->open(file_path, asked.track));
        shell::post_to_main([pending, what, file, probe = asked.probe] {
            pending->answer_with([&](SoupServerMessage* held) {
                // A plain request gets the file or its refusal. A probe only asks whether the
                // track exists: 204 when there is no such track, a small picture when there is,
                // and the usual refusal for any other failure.
                if (!probe || (!*file && file->error() != bridge::AssetRefusal::NoSuchTrack))
                    return answer_asset(held, what, std::move(*file));
                if (!*file)
                    return soup_server_message_set_status(held, SOUP_STATUS_NO_CONTENT, nullptr);
                soup_server_message_set_status(held, SOUP_STATUS_OK, nullptr);
                // The picture is a constant of the program, so libsoup may point at it without a
                // copy.
                soup_server_message_set_response(held, "image/gif", SOUP_MEMORY_STATIC,
                    reinterpret_cast<const char*>(bridge::track_probe_picture), sizeof bridge::track_probe_picture);
            });
        });
    }).detach();
}

void serve_windows(SoupServerMessage* message, const TestViews& views)
{
    std::string json = "[";
    for (const auto& window : views.windows()) {
        // Longer than "[" means a window is already written, so a comma is due; no windows give
        // "[]".
        if (json.size() > 1)
            json += ',';
        json += fmt::format(R"({{"label":{},"route":{},"x":{},"y":{},"width":{},"height":{},"mapped":{},"above":{}}})",
            bridge::json_string(window.label), bridge::json_string(window.route), window.x, window.y, window.width,
            window.height, window.mapped, window.above);
    }
    answer_json(message, SOUP_STATUS_OK, json + "]");
}

// The JSON body of a /test/ request; none when it is not one.
std::optional<pellix_core::json::Node> json_body(SoupServerMessage* message)
{
    // A body that cannot be read and one of another kind both end as none, so callers report them
    // alike.
    auto body = body_of(message);
    auto* node = body ? std::get_if<pellix_core::json::Node>(&*body) : nullptr;
    if (node == nullptr)
        return std::nullopt;
    return std::move(*node);
}

void serve_eval(SoupServerMessage* message, TestViews& views)
{
    const auto body = json_body(message);
    const auto* node = body ? &*body : nullptr;
    // Null for a missing body, a missing key and a value that is not text, so one check below
    // covers them all. The pointers lead into `body`, which must stay until evaluate has been
    // called.
    const auto text = [node](std::string_view key) -> const std::string* {
        const auto* value = node != nullptr ? node->find(key) : nullptr;
        return value != nullptr ? value->as_string() : nullptr;
    };
    const std::string* label = text("label");
    const std::string* script = text("script");
    if (label == nullptr || script == nullptr) {
        answer_json(message, SOUP_STATUS_BAD_REQUEST, bridge::json_string("the body is {label, script}"));
        return;
    }
    auto pending = PendingAnswer::hold(message);
    // The callback comes on the main thread, so it answers directly. A good result is JSON already
    // and goes in as it is, 3 giving {"value":3}; a failure is plain text and has to be quoted.
    views.evaluate(*label, *script, [pending](bool ok, std::string result) {
        pending->answer(ok ? SOUP_STATUS_OK : SOUP_STATUS_BAD_REQUEST,
            ok ? R"({"value":)" + result + "}" : bridge::json_string(result));
    });
}

// {label, paths}: the paths dropped on that window as the shell's own drops are; answers the
// local files the page was told of.
void serve_drop(SoupServerMessage* message, TestViews& views)
{
    const auto body = json_body(message);
    const auto* node = body ? &*body : nullptr;
    const auto* label = node != nullptr && node->find("label") != nullptr ? node->find("label")->as_string() : nullptr;
    const auto* paths = node != nullptr && node->find("paths") != nullptr ? node->find("paths")->as_array() : nullptr;
    std::vector<std::string> entries;
    // Without an array the loop runs over an empty one, and the check after it refuses the
    // request.
    for (const auto& entry : paths != nullptr ? *paths : pellix_core::json::Node::Array{}) {
        if (entry.as_string() == nullptr) {
            // One entry that is not text refuses the whole request, before anything is dropped. An
            // empty array is accepted.
            paths = nullptr;
            break;
        }
        entries.push_back(*entry.as_string());
    }
    if (label == nullptr || paths == nullptr) {
        answer_json(message, SOUP_STATUS_BAD_REQUEST, bridge::json_string("the body is {label, paths: [text]}"));
        return;
    }
    auto delivered = views.drop(*label, entries);
    // None means there is no such window; a window that took no local files gives an empty list
    // and "[]".
    if (!delivered) {
        answer_json(message, SOUP_STATUS_NOT_FOUND, bridge::json_string("no window " + *label));
        return;
    }
    std::string json = "[";
    for (const auto& file : *delivered)
        json += (json.size() > 1 ? "," : "") + bridge::json_string(file);
    answer_json(message, SOUP_STATUS_OK, json + "]");
}

void serve_menu_choice(SoupServerMessage* message, TestViews& views)
{
    const auto body = json_body(message);
    const auto* node = body ? &*body : nullptr;
    const auto* index = node != nullptr ? node->find("index") : nullptr;
    // A missing "index" is refused, not read as null, so a malformed body cannot close the menu.
    if (index == nullptr || (!index->is_null() && index->as_unsigned() == nullptr)) {
        answer_json(message, SOUP_STATUS_BAD_REQUEST, bridge::json_string("the body is {index}, a whole number or null"));
        return;
    }
    const auto chosen = index->is_null() ? std::nullopt : std::optional(static_cast<std::size_t>(*index->as_unsigned()));
    // A value here is the reason for failure; none means the choice was made.
    if (auto refused = views.choose_in_menu(chosen))
        answer_json(message, SOUP_STATUS_BAD_REQUEST, bridge::json_string(*refused));
    else
        answer_json(message, SOUP_STATUS_OK, "null");
}

} // namespace

// What both handlers share. The assets and tracks are borrowed from the caller; the stream is the
// one the event sink was made from.
struct TestEndpoint::Private {
    RequestGuard guard;
    const bridge::AssetScope& assets;
    const bridge::AudioTrackCache* tracks;
    std::shared_ptr<EventStream> stream;
    // Null without the test hooks, which turns the /test/ routes off in serve.
    std::shared_ptr<TestViews> views;

    // Before the body is read, so that a refused request costs nothing and runs nothing.
    bool refused(SoupServerMessage* message) const
    {
        // The facts are views into the request's headers, good for this check only.
        const RequestFacts facts{from_loopback(message), header(message, "Host"), header(message, "Origin"), header(message, "X-Pellix-Token")};
        const auto refusal = guard.judge(facts);
        if (refusal) {
            pellix_core::log::warn(log_target, "request refused",
                {{"status", std::to_string(refusal->status)}, {"reason", std::string(refusal->reason)}});
            // True tells the caller that the response is set and must not be written again.
            answer_text(message, refusal->status, refusal->reason);
            return true;
        }
        // Goes by the declared length, as the body has not arrived yet in the early handler.
        // Exactly 67108864 bytes pass; one more gets 413.
        const goffset length = soup_message_headers_get_content_length(soup_server_message_get_request_headers(message));
        if (length > largest_body) {
            answer_text(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "body too large");
            return true;
        }
        return false;
    }

    // `path` comes percent-decoded once, with its dot segments resolved; nothing decodes it again.
    void serve(SoupServerMessage* message, std::string_view path)
    {
        // The early handler answered already when it refused; it is asked again in case the body
        // was read anyway.
        if (soup_server_message_get_status(message) != 0 || refused(message))
            return;
        const std::string_view method = soup_server_message_get_method(message);
        // HEAD takes the same routes as GET.
        const bool reading = method == "GET" || method == "HEAD";
        if (method == "POST" && path.starts_with(ipc_prefix))
            return serve_invocation(message, path);
        if (views && method == "POST" && path == "/test/eval")
            return serve_eval(message, *views);
        if (views && method == "POST" && path == "/test/drop")
            return serve_drop(message, *views);
        if (views && reading && path == "/test/windows")
            return serve_windows(message, *views);
        if (views && reading && path == "/test/menu")
            return answer_json(message, SOUP_STATUS_OK, views->open_menu());
        if (views && method == "POST" && path == "/test/menu")
            return serve_menu_choice(message, *views);
        // Past this point the method is GET or HEAD, so the POST routes have to stay above.
        // Without test views a POST to /test/eval ends here with 405, while a GET of /test/windows
        // goes on to the page lookup and its 404 for unknown pages.
        if (!reading)
            return answer_text(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "method not allowed");
        if (path == "/events")
            return stream->add_client(message);
        if (path.starts_with(asset_prefix))
            return serve_asset(message, path, assets, tracks);
        serve_page(message);
    }
};

pellix_core::Result<std::unique_ptr<TestEndpoint>> TestEndpoint::start(const std::filesystem::path& info_file, EndpointServices services)
{
    std::string token = PELLIX_TRY(fresh_access_token());
    GPointer<SoupServer> server(soup_server_new("server-header", "Pellix", nullptr), g_object_unref);
    GPointer<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4), g_object_unref);
    // Port 0 lets the system pick a free port, which is read back from the bound socket below.
    GPointer<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), 0), g_object_unref);
    GError* error = nullptr;
    if (!soup_server_listen(server.get(), address.get(), SoupServerListenOptions{}, &error)) {
        auto failure = pellix_core::CoreError::platform(fmt::format("the test endpoint cannot listen: {}", error->message));
        g_error_free(error);
        return std::unexpected(std::move(failure));
    }
    // The list is ours to free, the sockets in it are the server's.
    GSList* listeners = soup_server_get_listeners(server.get());
    GPointer<GSocketAddress> bound(g_socket_get_local_address(G_SOCKET(listeners->data), nullptr), g_object_unref);
    g_slist_free(listeners);
    const auto port = static_cast<std::uint16_t>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get())));

    auto stream = std::make_shared<EventStream>();
    services.events.add_sink(EventStream::sink(stream));
    // The guard can be built only now, as the Host and Origin it accepts contain the port. It gets
    // a copy of the token, which is moved into the info file's data afterwards.
    auto state = std::unique_ptr<Private>(new Private{RequestGuard(port, token), services.assets, services.tracks, std::move(stream), std::move(services.views)});
    // The server's reference passes to the endpoint, whose destructor gives it up.
    auto endpoint = std::unique_ptr<TestEndpoint>(new TestEndpoint(server.release(), port, std::move(state)));
    // Written last, so whoever reads the file finds the port already listening. If writing fails,
    // the endpoint is destroyed on return and the port closes with it.
    PELLIX_TRY(write_endpoint_info(info_file, {endpoint->url(), std::move(token), ::getpid()}));
    pellix_core::log::warn(log_target, "the test endpoint is on: any local program holding its token may invoke every command",
        {{"url", endpoint->url()}});
    return endpoint;
}

TestEndpoint::TestEndpoint(SoupServer* server, std::uint16_t port, std::unique_ptr<Private> state)
    : m_server(server)
    , m_port(port)
    , m_state(std::move(state))
{
    // The state lives on the heap for as long as the endpoint, so the pointer given to both
    // handlers stays good.
    Private* data = m_state.get();
    soup_server_add_early_handler(m_server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer shared) {
            // The result can be ignored: a refusal leaves a status on the message, which serve
            // looks for first.
            static_cast<Private*>(shared)->refused(message);
        },
        data, nullptr);
    soup_server_add_handler(m_server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer shared) {
            static_cast<Private*>(shared)->serve(message, path);
        },
        data, nullptr);
}

TestEndpoint::~TestEndpoint()
{
    // Done while m_state still exists, since members are destroyed only after this body and the
    // handlers use it.
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string TestEndpoint::url() const { return fmt::format("http://127.0.0.1:{}/", m_port); }

pellix_core::Result<std::optional<std::filesystem::path>> test_endpoint_option(std::span<const char* const> arguments)
{
    // Starts at 1 to pass over the program's name. The first match decides, and later ones are not
    // looked at.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        // A null entry is read as an empty argument, which cannot match.
        const std::string_view argument = arguments[index] != nullptr ? arguments[index] : "";
        if (!argument.starts_with(option_prefix))
            continue;
        // "--test-endpoint=/tmp/info.json" gives "/tmp/info.json".
        const std::string_view file = argument.substr(option_prefix.size());
        if (file.empty())
            return std::unexpected(pellix_core::CoreError::invalid_input("--test-endpoint needs the info file's name"));
        return std::filesystem::path(file);
    }
    return std::nullopt;
}

} // namespace pellix_desktop_lib::endpoint
