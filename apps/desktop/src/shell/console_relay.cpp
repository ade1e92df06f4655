#include "shell/console_relay.hpp"

#include <webkit2/webkit2.h>

#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::shell {
namespace {

constexpr std::string_view log_target = "pellix_desktop_lib::console";
constexpr const char* handler_name = "pellixConsole";

// Text only: each argument stringified in the page, so nothing but a string crosses over.
constexpr const char* relay_script = R"JS((() => {
  const post = (level, parts) => {
    try {
      const text = parts.map((part) => part instanceof Error ? `${part.name}: ${part.message}` :
        typeof part === "string" ? part : (() => { try { return JSON.stringify(part); } catch { return String(part); } })()).join(" ");
      window.webkit.messageHandlers.pellixConsole.postMessage(`${level}\t${text.slice(0, 2000)}`).catch(() => {});
    } catch {}
  };
  for (const level of ["error", "warn"]) {
    const original = console[level].bind(console);
    console[level] = (...parts) => { post(level, parts); original(...parts); };
  }
  // A page's marks of its own progress (the first frame drawn), for benches and start-up timing.
  const stamp = console.timeStamp?.bind(console);
  console.timeStamp = (...parts) => { post("mark", parts.slice(0, 1)); stamp?.(...parts); };
  window.addEventListener("error", (event) => post("error", [`uncaught ${event.message} at ${event.filename}:${event.lineno}`]));
  window.addEventListener("unhandledrejection", (event) => post("error", ["unhandled rejection", event.reason]));
})();)JS";

struct RelayLabel {
    std::string label;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    if (!jsc_value_is_string(value))
        return TRUE;
    char* text = jsc_value_to_string(value);
    const std::string_view line = text;
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos && line.substr(0, tab) == "mark") {
        pellix_core::log::debug(log_target, "page mark",
            {{"label", static_cast<RelayLabel*>(data)->label}, {"text", std::string(line.substr(tab + 1))}});
    } else if (tab != std::string_view::npos) {
        pellix_core::log::warn(log_target, line.substr(0, tab) == "error" ? "page console error" : "page console warning",
            {{"label", static_cast<RelayLabel*>(data)->label}, {"text", std::string(line.substr(tab + 1))}});
    }
    g_free(text);
    return TRUE;
}

} // namespace

void attach_console_relay(WebKitWebView* view, std::string label)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script = webkit_user_script_new(relay_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    g_signal_connect_data(content, "script-message-with-reply-received::pellixConsole", G_CALLBACK(on_message), new RelayLabel{std::move(label)},
        +[](gpointer data, GClosure*) { delete static_cast<RelayLabel*>(data); }, GConnectFlags{});
}

} // namespace pellix_desktop_lib::shell
