// The bench's peer: the least a GTK + WebKitGTK program does to show a page in a window. It
// serves the one file it is given at peer://localhost/index.html, shows a 1120 × 740 window and
// prints "ready" once the window is mapped and the page has loaded, then exits.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

std::string page;
bool mapped = false;
bool loaded = false;

void report_when_ready()
{
    if (!mapped || !loaded)
        return;
    std::puts("ready");
    std::fflush(stdout);
    gtk_main_quit();
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
    g_object_unref(stream);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), {});
    gtk_init(nullptr, nullptr);
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "peer", serve, nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1120, 740);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
        mapped = true;
        report_when_ready();
        return FALSE;
    }), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
        if (event != WEBKIT_LOAD_FINISHED)
            return;
        loaded = true;
        report_when_ready();
    }), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "peer://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
