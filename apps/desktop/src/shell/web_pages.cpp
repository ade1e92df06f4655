/*
 * Serves the interface's pages to WebKit under a scheme of their own and builds the views that
 * show them. A request runs from serve_page through find_page, which reads the test folder or the
 * compiled table, and goes back with type and policy headers. A view stays on these pages:
 * navigation elsewhere, new windows and permission requests are refused. The scheme is registered
 * on the default web context, which the views also use because create_page_view names no other.
 */
#include "shell/web_pages.hpp"

#include <fstream>
#include <iterator>
#include <string_view>

#include <webkit2/webkit2.h>

#include "bridge/page_bridge.hpp"
#include "config/app_config.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/console_relay.hpp"
#include "shell/page_table.hpp"
#include "shell/test_hooks.hpp"

namespace pellix_desktop_lib::shell {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::pages";

// A file of the test folder, only by a plain relative path (no "..", no hidden names).
std::optional<FoundPage> test_page(const std::filesystem::path& folder, std::string_view path)
{
    // Leading slashes must go, since joining an absolute path to `folder` would replace the
    // folder.
    while (path.starts_with('/'))
        path.remove_prefix(1);
    if (path.empty())
        path = "index.html";
    // Each part is checked on its own: "css/../a.css" fails at "..", ".git/config" at its first
    // part, and "css/" at the empty part after the slash.
    for (const auto& part : std::filesystem::path(path)) {
        if (part.empty() || part.string().starts_with("."))
            return std::nullopt;
    }
    std::ifstream in(folder / path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return FoundPage{std::string(std::istreambuf_iterator<char>(in), {}), std::string(content_type_of(path)), "/" + std::string(path)};
}

void finish_with_error(WebKitURISchemeRequest* request, std::string_view message)
{
    // WebKit does not take the error over, so it is freed after the call.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, std::string(message).c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_page(WebKitURISchemeRequest* request, gpointer)
{
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri.starts_with(page_origin)) {
        finish_with_error(request, "unknown page host");
        return;
    }
    // The path as the address has it, still percent-encoded: the lookup decodes it once.
    const std::string_view rest = uri.substr(page_origin.size() - 1);
    // Cuts the query and the fragment: "/index.html?x=1#top" becomes "/index.html". With neither
    // present the search gives npos and the whole rest stays.
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    auto page = find_page(path);
    if (!page) {
        pellix_core::log::warn(log_target, "no such page", {{"path", std::string(path.substr(0, 300))}});
        finish_with_error(request, "no such page");
        return;
    }
    // The bytes are copied because WebKit may read the stream after `page` is gone. The stream
    // takes its own reference to them, so ours can be dropped at once.
    auto* bytes = g_bytes_new(page->bytes.data(), page->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page->bytes.size()));
    // The header set replaces the response's own headers, so the type goes in it too.
    webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
    // Only HTML pages have a policy; other files go out without that header.
    if (auto policy = policy_of(*page))
        soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
    // Makes the engine keep to the declared type instead of guessing one from the content.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of `headers`, so unlike the response and the stream they are
    // not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

struct ViewLabel {
    std::string label;
};

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    const auto& view = *static_cast<ViewLabel*>(data);
    // A response decision carries no navigation action, so it must leave before the cast below.
    // FALSE hands the decision to WebKit's default handling; TRUE means it was settled here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
    const std::string_view uri = webkit_uri_request_get_uri(request);
    // Both conditions are needed: a new window is refused even when it asks for one of our own
    // pages.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(page_origin))
        return FALSE;
    pellix_core::log::warn(log_target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? "new window refused" : "navigation refused",
        {{"label", view.label}, {"uri", std::string(uri.substr(0, 200))}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Null tells WebKit that no view was made, so a script's window.open opens nothing.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    // TRUE marks the request as handled, so no default handler decides it again.
    return TRUE;
}

void log_load(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    const char* uri = webkit_web_view_get_uri(web_view);
    pellix_core::log::debug(log_target, "page loaded",
        {{"label", static_cast<ViewLabel*>(data)->label}, {"uri", uri != nullptr ? uri : ""}});
}

// WebKit leaves the window blank and answers no script once a view's process is gone; the log
// says so, with why, so a blank window can be told from a page that failed.
void log_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    // Any reason other than the first two gets the last wording.
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                             : "ended by the shell";
    pellix_core::log::warn(log_target, "page process ended", {{"label", static_cast<ViewLabel*>(data)->label}, {"reason", why}});
}

// GLib calls this when the handler's closure is destroyed, on disconnecting or with the view, so a
// label lives as long as its handler.
void free_label(gpointer data, GClosure*) { delete static_cast<ViewLabel*>(data); }

// A WebKit feature by its identifier, when this WebKit has it; an unknown name changes nothing.
void enable_feature(WebKitSettings* settings, std::string_view identifier)
{
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (identifier == webkit_feature_get_identifier(feature))
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

} // namespace

std::optional<FoundPage> find_page(std::string_view path)
{
    // The test folder replaces the compiled table altogether: a file absent there is not looked up
    // among the compiled pages.
    if (auto folder = test_hooks::pages_folder())
        return test_page(*folder, path);
    auto page = PageTable::compiled().lookup(path);
    if (!page)
        return std::nullopt;
    return FoundPage{std::move(page->bytes), std::string(page->content_type), std::move(page->key)};
}

std::optional<std::string> policy_of(const FoundPage& page)
{
    // The comparison is exact, so a content type with a parameter such as a charset would get no
    // policy. The script sources are found by the page's key.
    if (page.content_type != "text/html")
        return std::nullopt;
    return config::page_policy(PageTable::compiled().script_sources(page.key));
}

// Has to run before a view loads a page address, since WebKit has no handler for the scheme until
// then.
void register_page_scheme()
{
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "pellix", serve_page, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marks the pages as a secure origin, which matters for instance to mixed-content checks; the
    // next call lets requests to the scheme take part in CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, "pellix");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "pellix");
}

WebKitWebView* create_page_view(std::string label, bool transparent)
{
    WebKitSettings* settings = webkit_settings_new_with_settings("javascript-can-open-windows-automatically", FALSE,
        "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
        "enable-developer-extras", FALSE, nullptr);
    // The preview blurs and grades on a canvas: canvas filters are a testable feature, off by default.
    enable_feature(settings, "CanvasFilters");
    // Media may start without a gesture: two audio elements of a preview start together.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // The view keeps its own references to settings and policies, so ours are dropped below. The
    // view itself is returned with a floating reference, which the container it is added to takes
    // over.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(settings);
    // Bridge and relay are attached before the caller has the view, so they are in place when the
    // first page loads.
    bridge::attach_page_bridge(view, label);
    attach_console_relay(view, label);
    // Each handler gets its own copy, so no closure outlives another's data.
    for (auto [signal, handler] : {std::pair<const char*, GCallback>{"decide-policy", G_CALLBACK(decide_policy)},
             {"load-changed", G_CALLBACK(log_load)}, {"web-process-terminated", G_CALLBACK(log_process_ended)}})
        g_signal_connect_data(view, signal, handler, new ViewLabel{label}, free_label, GConnectFlags{});
    g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), nullptr);
    // With a clear background, parts the page does not paint show what lies behind the view.
    if (transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    return view;
}

std::string page_address(std::string_view route) { return std::string(page_origin) + std::string(route); }

} // namespace pellix_desktop_lib::shell
