#include "bridge/page_bridge.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include "pellix_core/json/parse.hpp"
#include "pellix_core/log/log.hpp"
#include "shell/main_thread.hpp"
#include "shell/web_pages.hpp"

namespace pellix_desktop_lib::bridge {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::bridge";
constexpr const char* handler_name = "pellix";

// The events' one entry point in the page; a page that has not set it up yet misses them.
constexpr std::string_view deliver_body
    = "if (typeof window.__pellix_deliver === 'function') window.__pellix_deliver(name, JSON.parse(payload));";

// Main-thread state: the handler and the views, which leave the list when they are finalised.
struct Bridge {
    InvokeHandler handler;
    std::vector<WebKitWebView*> views;
};

Bridge& bridge()
{
    static Bridge* instance = new Bridge; // never destroyed: views may outlive static destructors
    return *instance;
}

struct ViewBridge {
    std::string label;
    WebKitWebView* view = nullptr; // weak: cleared when the view is finalised
};

bool shows_our_pages(WebKitWebView* view)
{
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    return uri != nullptr && std::string_view(uri).starts_with(shell::page_origin);
}

template <class T>
using GPointer = std::unique_ptr<T, void (*)(gpointer)>;

GPointer<JSCValue> property(JSCValue* object, const char* name)
{
    return {jsc_value_object_get_property(object, name), g_object_unref};
}

std::expected<InvocationBody, std::string> read_body(JSCValue* message)
{
    // The page module sends bytes as base64 under "bytes" (see testing/web/pellix-bridge.js).
    auto bytes = property(message, "bytes");
    if (jsc_value_is_string(bytes.get())) {
        GPointer<char> text(jsc_value_to_string(bytes.get()), g_free);
        gsize size = 0;
        GPointer<guchar> decoded(g_base64_decode(text.get(), &size), g_free);
        return std::vector<std::uint8_t>(decoded.get(), decoded.get() + size);
    }
    auto args = property(message, "args");
    if (jsc_value_is_undefined(args.get()))
        return pellix_core::json::Node::object();
    GPointer<char> json(jsc_value_to_json(args.get(), 0), g_free);
    if (!json)
        return std::unexpected(std::string("the arguments are not JSON"));
    auto parsed = pellix_core::json::parse(json.get());
    if (!parsed)
        return std::unexpected("the arguments are not JSON: " + parsed.error().message());
    return std::move(*parsed);
}

// Settles on the main thread, where the reply and its context were made; a reply whose view has
// gone meanwhile is answered into nothing.
Reply::Settle settle_into(WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto held_reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
    auto held_context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)), g_object_unref);
    return [held_reply = std::move(held_reply), held_context = std::move(held_context)](ReplyOutcome outcome, std::string json) mutable {
        std::string wrapped = (outcome == ReplyOutcome::Resolve ? "{\"ok\":" : "{\"err\":") + json + "}";
        shell::post_to_main([reply = std::move(held_reply), context = std::move(held_context), wrapped = std::move(wrapped)] {
            GPointer<JSCValue> value(jsc_value_new_from_json(context.get(), wrapped.c_str()), g_object_unref);
            webkit_script_message_reply_return_value(reply.get(), value.get());
        });
    };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    const auto& view = *static_cast<ViewBridge*>(data);
    if (!shows_our_pages(view.view)) {
        const char* uri = view.view != nullptr ? webkit_web_view_get_uri(view.view) : nullptr;
        pellix_core::log::warn(log_target, "invocation from another page refused",
            {{"label", view.label}, {"uri", std::string(uri != nullptr ? uri : "").substr(0, 200)}});
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    JSCContext* context = jsc_value_get_context(message);
    auto command = property(message, "cmd");
    if (!jsc_value_is_string(command.get())) {
        Reply("", settle_into(reply, context)).reject_with_text("invalid invocation: `cmd` is not a string");
        return TRUE;
    }
    GPointer<char> name(jsc_value_to_string(command.get()), g_free);
    Reply answer(name.get(), settle_into(reply, context));
    auto body = read_body(message);
    if (!body) {
        answer.reject_with_text(body.error());
        return TRUE;
    }
    Invocation invocation{name.get(), std::move(*body), view.label, std::move(answer)};
    const InvokeHandler& handler = bridge().handler;
    if (!handler || !handler(invocation))
        reject_unhandled(invocation);
    return TRUE;
}

void forget_view(gpointer, GObject* finalised)
{
    std::erase(bridge().views, reinterpret_cast<WebKitWebView*>(finalised));
}

void free_view_bridge(gpointer data, GClosure*)
{
    auto* view = static_cast<ViewBridge*>(data);
    if (view->view != nullptr)
        g_object_remove_weak_pointer(G_OBJECT(view->view), reinterpret_cast<gpointer*>(&view->view));
    delete view;
}

class WebViewSink final : public EventSink {
public:
    void deliver(const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        shell::post_to_main([name, payload_json = std::move(payload_json)] {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
            g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json->c_str()));
            GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
            for (WebKitWebView* view : bridge().views) {
                if (shows_our_pages(view))
                    webkit_web_view_call_async_javascript_function(view, deliver_body.data(),
                        static_cast<gssize>(deliver_body.size()), arguments, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
            g_variant_unref(arguments);
        });
    }
};

} // namespace

void set_invoke_handler(InvokeHandler handler) { bridge().handler = std::move(handler); }

void attach_page_bridge(WebKitWebView* view, std::string label)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    auto* data = new ViewBridge{std::move(label), view};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&data->view));
    g_signal_connect_data(content, "script-message-with-reply-received::pellix", G_CALLBACK(on_message), data,
        free_view_bridge, GConnectFlags{});
    bridge().views.push_back(view);
    g_object_weak_ref(G_OBJECT(view), forget_view, nullptr);
}

std::shared_ptr<EventSink> web_view_event_sink() { return std::make_shared<WebViewSink>(); }

} // namespace pellix_desktop_lib::bridge
