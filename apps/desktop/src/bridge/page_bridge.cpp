#include "bridge/page_bridge.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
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

// The events' one entry point in the page; a page that has not set it up yet misses them. The
// events that queued up since the last call arrive together as one JSON array of [name,
// payload] pairs: one call into each page for all of them, as each call costs the web process
// far more than the events it carries. A listener that throws costs only its own event.
constexpr std::string_view deliver_body
    = "if (typeof window.__pellix_deliver !== 'function') return;"
      "for (const [name, payload] of JSON.parse(events)) {"
      " try { window.__pellix_deliver(name, payload); } catch (error) { console.error(error); } }";

// What came for a view while its page was still running the last batch. Each call costs the web
// process far more than the events it carries, so a page that falls behind (a busy or starved web
// process, a long burst from a service's thread) gets all of it in its next call once it is done,
// rather than a queue of calls each as small as the main thread's turns.
struct Outbox {
    std::string waiting; // "[name,payload]" pairs joined by ","
    bool in_flight = false;
};

struct LabelledView {
    WebKitWebView* view;
    std::string label;
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
};

// Main-thread state: the handler and the views, which leave the list when they are finalised.
struct Bridge {
    InvokeHandler handler;
    std::vector<LabelledView> views;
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
    // The page module sends bytes as base64 under "bytes" (see apps/desktop/ui/testing/pellix-bridge.js).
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
// gone meanwhile is answered into nothing. The answer goes as its JSON text, which the page
// parses: made into values here, a reply of megabytes (a long recording's preview plan) held
// this thread for seconds on its way to the page.
Reply::Settle settle_into(WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto held_reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
    auto held_context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)), g_object_unref);
    return [held_reply = std::move(held_reply), held_context = std::move(held_context)](ReplyOutcome outcome, std::string json) mutable {
        std::string wrapped = (outcome == ReplyOutcome::Resolve ? "{\"ok\":" : "{\"err\":") + json + "}";
        shell::post_to_main([reply = std::move(held_reply), context = std::move(held_context), wrapped = std::move(wrapped)] {
            GPointer<JSCValue> value(jsc_value_new_string(context.get(), wrapped.c_str()), g_object_unref);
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
    dispatch_invocation(invocation);
    return TRUE;
}

void forget_view(gpointer, GObject* finalised)
{
    std::erase_if(bridge().views, [&](const LabelledView& entry) { return G_OBJECT(entry.view) == finalised; });
}

void free_view_bridge(gpointer data, GClosure*)
{
    auto* view = static_cast<ViewBridge*>(data);
    if (view->view != nullptr)
        g_object_remove_weak_pointer(G_OBJECT(view->view), reinterpret_cast<gpointer*>(&view->view));
    delete view;
}

// Events wait in a list until the main thread takes them all; the first event of a batch posts
// the task that takes it, so each batch goes in the order of its first event. An event for one
// window keeps its place among the others in that window's batch. Every batch costs the page a
// message to its process, so one that follows the last within a burst gap waits out the gap and
// takes the burst's later events with it; a lone event goes at once.
constexpr auto burst_gap = std::chrono::milliseconds(1);

class WebViewSink final : public EventSink {
public:
    void deliver(const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        add(std::nullopt, name, *payload_json);
    }

    void deliver_to(const std::string& label, const std::string& name, std::shared_ptr<const std::string> payload_json) override
    {
        add(label, name, *payload_json);
    }

private:
    struct Entry {
        std::optional<std::string> label; // none: every window
        std::string pair; // "[name,payload]"
    };

    struct Pending {
        std::mutex mutex;
        std::vector<Entry> events; // guarded by mutex
        bool posted = false; // guarded by mutex: a task will take `events`
        std::chrono::steady_clock::time_point last_taken; // guarded by mutex

        std::vector<Entry> take()
        {
            std::lock_guard locked(mutex);
            std::vector<Entry> taken = std::move(events);
            events.clear();
            posted = false;
            last_taken = std::chrono::steady_clock::now();
            return taken;
        }
    };

    static gboolean send_held(gpointer held)
    {
        send_to_views((*static_cast<std::shared_ptr<Pending>*>(held))->take());
        return G_SOURCE_REMOVE;
    }

    static void drop_held(gpointer held) { delete static_cast<std::shared_ptr<Pending>*>(held); }

    void add(std::optional<std::string> label, const std::string& name, const std::string& payload_json)
    {
        // Event names are letters, digits and "-/:_", so they need no escaping.
        std::string pair = "[\"" + name + "\"," + payload_json + "]";
        std::lock_guard locked(m_pending->mutex);
        m_pending->events.push_back({std::move(label), std::move(pair)});
        if (m_pending->posted)
            return;
        m_pending->posted = true;
        if (std::chrono::steady_clock::now() - m_pending->last_taken >= burst_gap) {
            shell::post_to_main([pending = m_pending] { send_to_views(pending->take()); });
            return;
        }
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(burst_gap.count()), send_held,
            new std::shared_ptr<Pending>(m_pending), drop_held);
    }

    // The batch's pairs joined by ",", with only what the window of `label` is to see.
    static std::string pairs_for(const std::vector<Entry>& events, const std::string* label)
    {
        std::string text;
        for (const Entry& entry : events) {
            if (entry.label && (label == nullptr || *entry.label != *label))
                continue;
            if (!text.empty())
                text += ',';
            text += entry.pair;
        }
        return text;
    }

    static void send_waiting(WebKitWebView* view, std::shared_ptr<Outbox> outbox)
    {
        const std::string events = "[" + std::exchange(outbox->waiting, std::string()) + "]";
        outbox->in_flight = true;
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", "events", g_variant_new_string(events.c_str()));
        GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
        webkit_web_view_call_async_javascript_function(view, deliver_body.data(), static_cast<gssize>(deliver_body.size()),
            arguments, nullptr, nullptr, nullptr, on_sent, new std::shared_ptr<Outbox>(std::move(outbox)));
        g_variant_unref(arguments);
    }

    // On the main thread once the page has run the batch, or failed to (a view that went or
    // navigated away); the view is alive, as the call holds it.
    static void on_sent(GObject* source, GAsyncResult* result, gpointer held)
    {
        std::unique_ptr<std::shared_ptr<Outbox>> outbox(static_cast<std::shared_ptr<Outbox>*>(held));
        auto* view = WEBKIT_WEB_VIEW(source);
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error))
            g_object_unref(value);
        g_clear_error(&error);
        (*outbox)->in_flight = false;
        if ((*outbox)->waiting.empty())
            return;
        if (shows_our_pages(view))
            send_waiting(view, std::move(*outbox));
        else
            (*outbox)->waiting.clear();
    }

    static void send_to_views(const std::vector<Entry>& events)
    {
        // Most batches are for every window: their text is made once.
        const bool targeted = std::ranges::any_of(events, [](const Entry& entry) { return entry.label.has_value(); });
        const std::string shared = targeted ? std::string() : pairs_for(events, nullptr);
        for (const LabelledView& entry : bridge().views) {
            if (!shows_our_pages(entry.view))
                continue;
            const std::string own = targeted ? pairs_for(events, &entry.label) : std::string();
            const std::string& pairs = targeted ? own : shared;
            if (pairs.empty())
                continue;
            Outbox& outbox = *entry.outbox;
            if (!outbox.waiting.empty())
                outbox.waiting += ',';
            outbox.waiting += pairs;
            if (!outbox.in_flight)
                send_waiting(entry.view, entry.outbox);
        }
    }

    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace

void set_invoke_handler(InvokeHandler handler) { bridge().handler = std::move(handler); }

void dispatch_invocation(Invocation& invocation)
{
    const InvokeHandler& handler = bridge().handler;
    if (!handler || !handler(invocation))
        reject_unhandled(invocation);
}

void attach_page_bridge(WebKitWebView* view, std::string label)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    auto* data = new ViewBridge{std::move(label), view};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&data->view));
    g_signal_connect_data(content, "script-message-with-reply-received::pellix", G_CALLBACK(on_message), data,
        free_view_bridge, GConnectFlags{});
    bridge().views.push_back({view, data->label});
    g_object_weak_ref(G_OBJECT(view), forget_view, nullptr);
}

std::shared_ptr<EventSink> web_view_event_sink() { return std::make_shared<WebViewSink>(); }

} // namespace pellix_desktop_lib::bridge
