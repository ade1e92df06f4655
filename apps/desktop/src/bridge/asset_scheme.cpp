/*
 * Answers the web views' asset: requests. serve_asset parses the address and gets the file from
 * the scope, or from the track cache on a separate thread; answer turns a refusal into a status or
 * passes the file to serve_file, and finish sends the result with its headers. The scope and cache
 * are shared through one Served object handed to WebKit at registration. Responses are finished on
 * the main thread, so work done on a track's thread is posted back there.
 */
#include "bridge/asset_scheme.hpp"

#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gio/gunixinputstream.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "bridge/asset_range.hpp"
#include "bridge/asset_scope.hpp"
#include "bridge/audio_track_cache.hpp"
#include "bridge/audio_track_file.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/main_thread.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::bridge::assets";
// A bounded range is read into memory; asking for more gives the first this many bytes of it,
// which Content-Range states.
constexpr std::uint64_t largest_read_range = 16u << 20;

struct Answer {
    int status;
    const char* reason;
    GInputStream* body; // owned; null for an empty body
    gint64 length;
    std::string content_type = "text/plain";
    std::optional<std::string> content_range;
};

// Sends the answer and gives up its body: the response holds its own reference to the stream, so
// the ones held here are dropped at the end.
void finish(WebKitURISchemeRequest* request, Answer answer)
{
    // WebKit's response needs a stream even when there is nothing to send, so a null body becomes
    // an empty one.
    GInputStream* body = answer.body != nullptr ? answer.body : g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, answer.length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(answer.length).c_str());
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    if (answer.content_range)
        soup_message_headers_append(headers, "Content-Range", answer.content_range->c_str());
    // Our pages are the only origin that may read these, and they may see the range headers.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "pellix://localhost");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, which is why they are not released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

Answer refusal(int status, const char* reason) { return {status, reason, nullptr, 0, "text/plain", std::nullopt}; }

// Serves a file in one of two ways: a stream when the answer runs to the end of the file, a block
// in memory when it stops earlier. A range past the end becomes a 416.
Answer serve_file(AssetFile file, const char* range_header, std::string_view path)
{
    const std::uint64_t size = file.size();
    auto [kind, range] = read_range(range_header, size);
    if (kind == RangeAnswer::Unsatisfiable) {
        Answer answer = refusal(416, "Range Not Satisfiable");
        answer.content_range = fmt::format("bytes */{}", size);
        return answer;
    }
    const std::string type(asset_media_type(path));
    // The stream has no upper limit of its own and stops at the end of the file, so it fits only
    // answers that end there. Of 1000 bytes, 200-999 is streamed with length 800, while 200-499
    // goes through memory.
    if (kind == RangeAnswer::Whole || range.last + 1 == size) {
        const std::uint64_t first = kind == RangeAnswer::Whole ? 0 : range.first;
        // A duplicated descriptor shares its file offset with the original, so seeking here sets
        // where the stream below begins.
        if (::lseek(file.descriptor(), static_cast<off_t>(first), SEEK_SET) < 0)
            return refusal(500, "Internal Server Error");
        // The stream takes the descriptor and reads to the end of the file.
        GInputStream* body = g_unix_input_stream_new(::dup(file.descriptor()), TRUE);
        Answer answer{kind == RangeAnswer::Whole ? 200 : 206, kind == RangeAnswer::Whole ? "OK" : "Partial Content", body,
            static_cast<gint64>(size - first), type, std::nullopt};
        if (kind == RangeAnswer::Part)
            answer.content_range = fmt::format("bytes {}-{}/{}", range.first, range.last, size);
        return answer;
    }
    // The end is inclusive, hence the - 1: a request for 0-99999999 of a larger file is cut to
    // 0-16777215, exactly 16 MiB, and the client asks again for the rest.
    range.last = std::min(range.last, range.first + largest_read_range - 1);
    std::string bytes(range.last - range.first + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pread(file.descriptor(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(range.first + done));
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    if (done == 0)
        return refusal(500, "Internal Server Error");
    // Recomputed from what was read, so Content-Range and Content-Length agree with the body even
    // if the read came up short.
    range.last = range.first + done - 1;
    // Copies the bytes, so the local string may go; the stream then keeps its own reference to the
    // copy.
    GBytes* held = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* body = g_memory_input_stream_new_from_bytes(held);
    g_bytes_unref(held);
    Answer answer{206, "Partial Content", body, static_cast<gint64>(done), type, std::nullopt};
    answer.content_range = fmt::format("bytes {}-{}/{}", range.first, range.last, size);
    return answer;
}

// What each request needs, owned by WebKit's registration and deleted by the callback given there.
struct Served {
    std::shared_ptr<const AssetScope> scope;
    std::shared_ptr<const AudioTrackCache> tracks;
};

// Covers the three statuses refusal_status gives; 403 is the default in both.
const char* reason_of(unsigned status)
{
    switch (status) {
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Forbidden";
    }
}

// The common ending for plain files and tracks. Refusals are logged with at most 300 characters of
// the address, so a very long one cannot flood the log.
void answer(WebKitURISchemeRequest* request, const std::string& uri, std::expected<AssetFile, AssetRefusal> file)
{
    if (!file) {
        pellix_core::log::warn(log_target, "asset refused", {{"uri", uri.substr(0, 300)}, {"reason", std::string(describe(file.error()))}});
        const unsigned status = refusal_status(file.error());
        finish(request, refusal(static_cast<int>(status), reason_of(status)));
        return;
    }
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range = headers != nullptr ? soup_message_headers_get_one(headers, "Range") : nullptr;
    // Copied out first, because the next line moves the file away while its name is still needed
    // for the media type.
    const std::string path = file->path();
    finish(request, serve_file(std::move(*file), range, path));
}

// Called by WebKit on the main thread. Plain files are answered before it returns; track requests
// are answered later.
void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    const Served& served = *static_cast<const Served*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const auto path = asset_path_from_uri(uri);
    const auto track = audio_track_query(asset_query_of_uri(uri));
    // An address or query that cannot be parsed is answered 403, through the default of
    // refusal_status.
    if (!path || !track)
        return answer(request, uri, std::unexpected(AssetRefusal::MalformedPath));
    if (!*track)
        return answer(request, uri, served.scope->open(*path));
    // A track's copy may have to be made first, which takes a while for a long movie: made on a
    // thread of its own, and the request answered back on the main thread.
    g_object_ref(request);
    // The thread is detached, so it captures copies: its own share of the cache, the path and the
    // address. The extra reference on the request keeps it alive until the posted function has
    // answered.
    std::thread([request, uri, path = *path, asked = **track, tracks = served.tracks] {
        // Behind a shared pointer so that the result can still be moved out inside the posted
        // lambda, whose captures are const.
        auto file = std::make_shared<std::expected<AssetFile, AssetRefusal>>(tracks->open(path, asked.track));
        // A probe gets the small picture if the track is there, 204 if the movie has no such
        // track, and the usual refusal otherwise. Without a probe, a missing track is a 404.
        shell::post_to_main([request, uri, file, probe = asked.probe] {
            if (!probe)
                answer(request, uri, std::move(*file));
            else if (*file)
                finish(request, {200, "OK", g_memory_input_stream_new_from_data(track_probe_picture, sizeof track_probe_picture, nullptr),
                    static_cast<gint64>(sizeof track_probe_picture), "image/gif", std::nullopt});
            else if (file->error() == AssetRefusal::NoSuchTrack)
                finish(request, refusal(204, "No Content"));
            else
                answer(request, uri, std::move(*file));
            // Balances the reference taken before the thread started, after whichever branch has
            // answered.
            g_object_unref(request);
        });
    }).detach();
}

} // namespace

void register_asset_scheme(std::shared_ptr<const AssetScope> scope, std::shared_ptr<const AudioTrackCache> tracks)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "asset", serve_asset, new Served{std::move(scope), std::move(tracks)},
        +[](gpointer data) { delete static_cast<Served*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps pages of a secure origin from having these loads blocked as mixed content;
    // CORS-enabled, set next, lets their fetch() reach the scheme across origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
}

} // namespace pellix_desktop_lib::bridge
