/*
 * Lets the test endpoint inspect and drive the shell's real windows: list them, run scripts in
 * their pages, hand them drops and work the open menu. It keeps only a reference to ShellWindows
 * and looks labels up afresh on each call, so no window pointer is held from one call to the next.
 */
#include "windows/shell_test_views.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "windows/dropped_files.hpp"
#include "windows/native_menu.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::windows {
namespace {

// Null when the window has no child or its child is not a web view.
WebKitWebView* view_of(GtkWindow* window)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

class ShellTestViews final : public endpoint::TestViews {
public:
    explicit ShellTestViews(ShellWindows& windows) : m_windows(windows) {}

    std::vector<endpoint::WindowFacts> windows() const override
    {
        std::vector<endpoint::WindowFacts> facts;
        for (const auto& label : m_windows.labels()) {
            GtkWindow* window = m_windows.window_of(label);
            // Position, size and above start as zeros and false, and stay so for a window that is
            // not realised and thus has no GDK window to ask.
            endpoint::WindowFacts fact{label, ShellWindows::route_of(window), 0, 0, 0, 0,
                gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE, false};
            if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
                gdk_window_get_origin(gdk, &fact.x, &fact.y);
                fact.width = gdk_window_get_width(gdk);
                fact.height = gdk_window_get_height(gdk);
                fact.above = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
            }
            facts.push_back(std::move(fact));
        }
        return facts;
    }

    // Without a view, done is called before this returns; otherwise it is called later, once the
    // script has finished.
    void evaluate(const std::string& label, const std::string& script, Evaluated done) override
    {
        GtkWindow* window = m_windows.window_of(label);
        WebKitWebView* view = window != nullptr ? view_of(window) : nullptr;
        if (view == nullptr) {
            done(false, "no window " + label);
            return;
        }
        // The script runs as the body of an async function, so it must return its value: "return 1
        // + 1" gives "2", while "1 + 1" alone gives "null". A returned promise is awaited.
        webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes back the callback allocated below, so it is freed on both the error and
                // the success path.
                std::unique_ptr<Evaluated> finish(static_cast<Evaluated*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value == nullptr) {
                    (*finish)(false, error->message);
                    g_error_free(error);
                    return;
                }
                // undefined has no JSON form and is reported as "null".
                char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                (*finish)(true, json != nullptr ? json : "null");
                g_free(json);
                g_object_unref(value);
            },
            new Evaluated(std::move(done)));
    }

    std::optional<std::vector<std::string>> drop(const std::string& label, const std::vector<std::string>& entries) override
    {
        // No value means there is no such window; an empty list means the drop named no local
        // files.
        if (m_windows.window_of(label) == nullptr)
            return std::nullopt;
        return m_windows.deliver_drop(label, uri_list_of(entries));
    }

    std::string open_menu() const override { return open_menu_json(); }

    std::optional<std::string> choose_in_menu(std::optional<std::size_t> index) override
    {
        auto chosen = choose_in_open_menu(index);
        // The sense is turned round here: no value means the choice was made, and a text is the
        // reason it was refused.
        return chosen ? std::nullopt : std::optional(chosen.error().display());
    }

private:
    ShellWindows& m_windows;
};

} // namespace

std::shared_ptr<endpoint::TestViews> shell_test_views(ShellWindows& windows) { return std::make_shared<ShellTestViews>(windows); }

} // namespace pellix_desktop_lib::windows
