// The bench's peer: the least a GTK + WebKitGTK program does to show a page in a window. It
// serves the files of the folder it is given at peer://localhost/ (the entry page is
// /index.html), shows a 1120 × 740 window and prints "ready", then exits:
//   shell_start_peer <folder>                 once the window is mapped and the page has loaded
//   shell_start_peer <folder> --until-drawn <settings>
//       once the page marks its first frame drawn (its console.timeStamp), answering the page's
//       commands from a stub bridge of fixed answers; get_settings answers <settings>, the JSON of
//       whole settings (the page reads every member)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::filesystem::path folder;
bool until_drawn = false;
// Kept for the whole run, because stub_answer() returns a view into it.
std::string settings_answer;
// The window's mapping and the end of the page's load can come in either order, so each is
// remembered until the other arrives.
bool mapped = false;
bool loaded = false;

void report_ready()
{
    // The bench reads a pipe, where stdout is buffered in full, so the line is flushed at once;
    // otherwise it would arrive only at exit and the time would include shutting down.
    std::puts("ready");
    std::fflush(stdout);
    gtk_main_quit();
}

// Called after either event; the later of the two gets through. With --until-drawn it stays silent
// and on_mark() reports instead.
void report_when_loaded()
{
    if (mapped && loaded && !until_drawn)
        report_ready();
}

// The type goes by the last extension, compared with case, so app.min.js counts as .js. A module
// script is refused unless it comes with a JavaScript type, which is why the types matter here.
const char* content_type_of(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    if (extension == ".html")
        return "text/html";
    if (extension == ".js")
        return "text/javascript";
    if (extension == ".css")
        return "text/css";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    // The leading slash has to go: joining a folder with an absolute path yields the absolute path
    // alone. "/assets/a.js" becomes folder/assets/a.js, and "/" becomes empty, which stands for
    // the entry page.
    const std::filesystem::path relative = std::filesystem::path(webkit_uri_scheme_request_get_path(request)).relative_path();
    const std::filesystem::path file = relative.empty() ? folder / "index.html" : folder / relative;
    std::ifstream in;
    if (relative.string().find("..") == std::string::npos)
        in.open(file, std::ios::binary);
    if (!in) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
    // The stream reads straight from the string's buffer without a copy, so its own release
    // function does nothing; the string is freed through the object data set next.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()),
        +[](gpointer) {});
    // Ties the string's life to the stream's. WebKit reads after this function has returned and
    // holds its own reference, so the bytes last until the final reference goes.
    g_object_set_data_full(G_OBJECT(stream), "bytes", bytes, +[](gpointer data) { delete static_cast<std::string*>(data); });
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()), content_type_of(file));
    g_object_unref(stream);
}

// What the stub bridge answers: enough for the main window to draw its frame.
std::string_view stub_answer(std::string_view command)
{
    // Each answer is JSON text, viewed in a literal or in settings_answer, so the view stays valid
    // after the return. A command not listed gets null.
    if (command == "get_settings")
        return settings_answer;
    if (command == "app_info")
        return R"({"version":"0","bridgeVersion":"0","dataDir":"/","recordingsDir":"/","runningAsApp":true})";
    if (command == "recorder_status")
        return R"({"state":"idle","recordingId":null,"kind":null,"elapsedMs":0})";
    if (command == "list_permissions" || command == "search_recordings" || command == "active_calls"
        || command == "take_recovered_recordings")
        return "[]";
    return "null";
}

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer)
{
    std::string command;
    // A message that is no object, or whose cmd is no string, leaves the command empty and so is
    // answered with null instead of being left waiting.
    if (jsc_value_is_object(message)) {
        JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
        if (jsc_value_is_string(cmd)) {
            char* text = jsc_value_to_string(cmd);
            command = text;
            g_free(text);
        }
        // The property comes back as a new reference even when it is undefined, so it is released
        // whatever its type.
        g_object_unref(cmd);
    }
    // The answer is spliced in as raw JSON: active_calls gives {"ok":[]}. The settings from the
    // command line must therefore be valid JSON themselves.
    const std::string answer = std::string(R"({"ok":)") + std::string(stub_answer(command)) + "}";
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), answer.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    // TRUE tells WebKit that this handler has taken charge of the reply.
    return TRUE;
}

// The text of the mark is not compared with anything: the first mark to arrive ends the run.
gboolean on_mark(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer)
{
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        // Goes to stderr because stdout is kept for the ready line the bench waits for.
        std::fprintf(stderr, "%s\n", text);
        g_free(text);
    }
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    report_ready();
    return TRUE;
}

// Replaces console.timeStamp so that a mark reaches on_mark(). The empty catch keeps a failed post
// from becoming an unhandled rejection in the page.
constexpr const char* mark_script = R"JS((() => {
  console.timeStamp = (text) => { window.webkit.messageHandlers.peerMark.postMessage(String(text)).catch(() => {}); };
})();)JS";

void attach_stub_bridge(WebKitWebView* view)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Injected at document start, so the replacement is in place before any of the page's own
    // scripts can mark a frame.
    WebKitUserScript* script = webkit_user_script_new(mark_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "pellix", nullptr);
    // The part after :: is the handler's registered name, so each callback gets only the messages
    // posted to its own handler.
    g_signal_connect(content, "script-message-with-reply-received::pellix", G_CALLBACK(on_command), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "peerMark", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::peerMark", G_CALLBACK(on_mark), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Accepts the folder alone, or the folder, the flag and the settings; anything else exits with
    // 2 before GTK starts.
    if ((argc != 2 && argc != 4) || (argc == 4 && std::strcmp(argv[2], "--until-drawn") != 0))
        return 2;
    folder = argv[1];
    until_drawn = argc == 4;
    if (until_drawn)
        settings_answer = argv[3];
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "peer", serve, nullptr, nullptr);
    // As the shell registers its own scheme, so that the page's module script loads.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "peer");
    // Module scripts are fetched under CORS rules, which a custom scheme takes part in only when
    // registered so.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "peer");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 740);
    GtkWidget* view = webkit_web_view_new();
    // Has to come before the load, or the page could start without its bridge.
    if (until_drawn)
        attach_stub_bridge(WEBKIT_WEB_VIEW(view));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
        mapped = true;
        report_when_loaded();
        // FALSE lets the event go on to GTK's other handlers.
        return FALSE;
    }), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
        if (event != WEBKIT_LOAD_FINISHED)
            return;
        loaded = true;
        report_when_loaded();
    }), nullptr);
    // The load only begins here; its signals and the map event are delivered inside gtk_main(),
    // with both handlers already connected.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "peer://localhost/index.html");
    gtk_widget_show_all(window);
    // Runs until report_ready() quits the loop; the process then exits with 0.
    gtk_main();
    return 0;
}
