/*
 * Creates, places, shows and closes the shell's top-level windows, each holding one web view.
 * Operations on windows are posted to the main thread and work there on a Registry that maps
 * labels to windows. Posts share ownership of the Registry, so one that runs late still finds it.
 * The lookups read the map directly, without a post. A window carries its label as its GTK role,
 * which lets signal handlers tell the current holder of a label from one that was replaced.
 */
#include "windows/shell_windows.hpp"

#include <map>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.hpp"
#include "shell/main_thread.hpp"
#include "shell/test_hooks.hpp"
#include "shell/web_pages.hpp"
#include "windows/dropped_files.hpp"

namespace pellix_desktop_lib::windows {
namespace {

constexpr const char* main_label = "main";
constexpr const char* route_key = "pellix-route";

// A close request on "main" hides it: the application lives on in its other windows, the
// menu-bar item and any recording.
gboolean on_main_window_event(GtkWidget* window, GdkEvent*, gpointer)
{
    gtk_widget_hide(window);
    // TRUE stops GTK's default handling of the close request, which would destroy the window.
    return TRUE;
}

// Must run before the window is shown: the visual has to be set before the window is realised, and
// the type hint before it is mapped.
void apply_attributes(GtkWindow* window, const WindowAttributes& attributes)
{
    gtk_window_set_title(window, attributes.title.c_str());
    gtk_window_set_default_size(window, attributes.width, attributes.height);
    // One minimum is enough to set the hint, and the other then counts as 0. A min_width of 400
    // alone gives 400 by 0, which leaves the height free.
    if (attributes.min_width || attributes.min_height) {
        GdkGeometry hints{};
        hints.min_width = attributes.min_width.value_or(0);
        hints.min_height = attributes.min_height.value_or(0);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (!attributes.resizable) {
        // A window that may not be resized keeps its requested size only with a size request.
        gtk_widget_set_size_request(GTK_WIDGET(window), attributes.width, attributes.height);
        gtk_window_set_resizable(window, FALSE);
    }
    gtk_window_set_decorated(window, attributes.decorated);
    gtk_window_set_keep_above(window, attributes.keep_above);
    if (attributes.all_desktops)
        gtk_window_stick(window);
    if (attributes.centred)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The first call covers the moment the window appears, the second whether it may take the
    // keyboard focus at all.
    gtk_window_set_focus_on_map(window, attributes.takes_focus);
    gtk_window_set_accept_focus(window, attributes.takes_focus);
    if (attributes.utility) {
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
    }
    if (attributes.transparent) {
        // Without a compositing manager there is no RGBA visual; the window is then opaque.
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        // Stops GTK from painting the theme's background, which would otherwise cover what should
        // show through.
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
}

} // namespace

// Fields not set here, such as centred and utility, keep the defaults of WindowAttributes.
WindowAttributes main_window_attributes()
{
    const auto& main = config::app_config().main_window;
    WindowAttributes attributes;
    attributes.title = std::string(main.title);
    attributes.width = main.width;
    attributes.height = main.height;
    attributes.min_width = main.min_width;
    attributes.min_height = main.min_height;
    attributes.decorated = main.decorations;
    attributes.resizable = main.resizable;
    attributes.transparent = main.transparent;
    attributes.keep_above = main.always_on_top;
    return attributes;
}

// The size cannot be changed by the user, and no position is set here: show_capture_bar works it
// out from the monitor and passes it separately.
WindowAttributes capture_bar_attributes()
{
    WindowAttributes attributes;
    attributes.width = capture_bar_width;
    attributes.height = capture_bar_height;
    attributes.decorated = false;
    attributes.resizable = false;
    attributes.transparent = true;
    attributes.keep_above = true;
    attributes.all_desktops = true;
    attributes.utility = true;
    return attributes;
}

// Holds the windows that are open now. An entry leaves the map before its window is destroyed or
// from the window's destroy handler, so a pointer found here is not to a destroyed window. Signal
// handlers get the Registry as a raw pointer, which is why ~ShellWindows disconnects them.
struct ShellWindows::Registry {
    std::map<std::string, GtkWindow*, std::less<>> windows;
    FocusListener on_focus;
    std::shared_ptr<DropListener> on_drop = std::make_shared<DropListener>();

    // The window manager (or a program such as xdotool) moved the keyboard focus in or out.
    static void focus_changed(GObject* object, GParamSpec*, gpointer data)
    {
        auto* registry = static_cast<Registry*>(data);
        GtkWindow* window = GTK_WINDOW(object);
        const char* role = gtk_window_get_role(window);
        // Reports only the window that holds its label now. close takes a window out of the map
        // before destroying it, so the focus it loses while going away is not passed on.
        if (!registry->on_focus || role == nullptr || registry->find(role) != window)
            return;
        registry->on_focus(role, gtk_window_is_active(window) != FALSE);
    }

    GtkWindow* find(std::string_view label) const
    {
        auto found = windows.find(label);
        return found == windows.end() ? nullptr : found->second;
    }

    void close(std::string_view label)
    {
        auto found = windows.find(label);
        if (found == windows.end())
            return;
        GtkWindow* window = found->second;
        // Erased before the destroy, since the destroy handler looks the label up again and would
        // otherwise erase the entry while this call still relies on it. The window pointer was
        // copied because erasing invalidates found.
        windows.erase(found);
        gtk_widget_destroy(GTK_WIDGET(window));
    }

    // A window already open under this label is destroyed and built anew, not reused.
    void create(const std::string& label, const std::string& route, const WindowAttributes& attributes,
        std::optional<Position> place)
    {
        close(label);
        auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_role(window, label.c_str());
        apply_attributes(window, attributes);
        // Moving the window before it is shown makes this its starting position.
        if (place)
            gtk_window_move(window, place->x, place->y);
        WebKitWebView* view = shell::create_page_view(label, attributes.transparent);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        // Each view gets the same shared listener object, not a copy of the function in it.
        follow_file_drops(GTK_WIDGET(view), on_drop);
        if (label == main_label)
            g_signal_connect(window, "delete-event", G_CALLBACK(on_main_window_event), nullptr);
        // A window closed by the user or the window manager frees its label, unless a newer
        // window took it already.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
            auto* registry = static_cast<Registry*>(data);
            const char* role = gtk_window_get_role(GTK_WINDOW(widget));
            auto found = registry->windows.find(std::string_view(role != nullptr ? role : ""));
            if (found != registry->windows.end() && found->second == GTK_WINDOW(widget))
                registry->windows.erase(found);
        }), this);
        // emplace does not overwrite an existing entry, so it relies on the close at the top
        // having freed the label.
        windows.emplace(label, window);
        g_signal_connect(window, "notify::is-active", G_CALLBACK(focus_changed), this);
        // Kept on the window for the tests, which may keep its view blank.
        g_object_set_data_full(G_OBJECT(window), route_key, g_strdup(route.c_str()), g_free);
        if (!shell::test_hooks::blank_views())
            webkit_web_view_load_uri(view, shell::page_address(route).c_str());
        gtk_widget_show_all(GTK_WIDGET(window));
    }
};

ShellWindows::ShellWindows(std::shared_ptr<const PrimaryMonitor> monitor)
    : m_registry(std::make_shared<Registry>())
    , m_monitor(std::move(monitor))
{
}

ShellWindows::~ShellWindows()
{
    // Windows still open disconnect from the registry before it goes.
    shell::post_to_main([registry = m_registry] {
        // Matching by data removes the handlers that were given the registry, here "destroy" and
        // "notify::is-active". The hide-on-close handler of main has no data and stays. The
        // windows themselves are not destroyed, and the captured pointer keeps the registry alive
        // until the loop is done.
        for (auto& [label, window] : registry->windows)
            g_signal_handlers_disconnect_by_data(window, registry.get());
    });
}

void ShellWindows::follow_focus(FocusListener listener) { m_registry->on_focus = std::move(listener); }

// Assigns through the shared pointer instead of replacing it, so views that are already open use
// the new listener too.
void ShellWindows::follow_drops(DropListener listener) { *m_registry->on_drop = std::move(listener); }

// Plays a drop without a real drag: the listener hears "enter" with no paths and then "drop" with
// the files, both before this returns. The files are returned even when no listener is set, and
// the label is passed on without a check that such a window exists.
std::vector<std::string> ShellWindows::deliver_drop(const std::string& label, std::string_view uri_list)
{
    auto files = dropped_files(uri_list);
    if (const auto& listener = *m_registry->on_drop) {
        listener(label, "enter", {});
        listener(label, "drop", files);
    }
    return files;
}

void ShellWindows::create_main_window()
{
    create_window(main_label, std::string(config::app_config().main_window.url), main_window_attributes());
}

namespace {

// Takes the result of find as it is, so null is allowed and does nothing. The steps cover a
// minimised, a hidden and a covered window in turn.
void present(GtkWindow* window)
{
    if (window == nullptr)
        return;
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

} // namespace

void ShellWindows::show_main_window()
{
    shell::post_to_main([registry = m_registry] { present(registry->find(main_label)); });
}

void ShellWindows::show_main_window_unless_open(std::string label)
{
    // Decided when the post runs, after every operation posted before it.
    shell::post_to_main([registry = m_registry, label = std::move(label)] {
        if (registry->find(label) == nullptr)
            present(registry->find(main_label));
    });
}

void ShellWindows::hide_main_window()
{
    shell::post_to_main([registry = m_registry] {
        if (GtkWindow* window = registry->find(main_label))
            gtk_widget_hide(GTK_WIDGET(window));
    });
}

void ShellWindows::close_window(std::string label)
{
    shell::post_to_main([registry = m_registry, label = std::move(label)] { registry->close(label); });
}

// Tells what is in the map now: a window whose creation is posted but has not run yet is not
// found.
bool ShellWindows::has_window(std::string_view label) const { return m_registry->find(label) != nullptr; }

GtkWindow* ShellWindows::window_of(std::string_view label) const { return m_registry->find(label); }

// Gives an empty string for a window that has no route stored on it.
std::string ShellWindows::route_of(GtkWindow* window)
{
    const auto* route = static_cast<const char*>(g_object_get_data(G_OBJECT(window), route_key));
    return route != nullptr ? route : "";
}

// Labels come in the map's order, sorted by their text and not by when the windows opened.
std::vector<std::string> ShellWindows::labels() const
{
    std::vector<std::string> labels;
    for (const auto& [label, window] : m_registry->windows)
        labels.push_back(label);
    return labels;
}

// The route is worked out before anything is hidden, so an error there leaves main as it was.
pellix_core::Result<void> ShellWindows::show_capture_bar(const std::optional<std::string>& source)
{
    std::string route = PELLIX_TRY(capture_bar_route(source));
    hide_main_window();
    auto monitor = m_monitor->query();
    // Only a failed query ends here. When the query succeeds but reports no monitor, the bar still
    // opens, and capture_bar_position is given the empty value.
    if (!monitor) {
        // No bar can open: main comes back, so the user is not left with no window at all.
        show_main_window();
        return std::unexpected(std::move(monitor.error()));
    }
    // FIXME: creation happens on the main thread after this returns, so a failure to create the
    // window cannot be returned here; GTK reports none for a toplevel anyway.
    create_window("capture-bar", std::move(route), capture_bar_attributes(), capture_bar_position(*monitor));
    return {};
}

void ShellWindows::create_window(
    std::string label, std::string route, WindowAttributes attributes, std::optional<Position> place)
{
    // Label, route and attributes are moved into the post, which may run after the caller's own
    // values are gone.
    shell::post_to_main([registry = m_registry, label = std::move(label), route = std::move(route),
                            attributes = std::move(attributes), place] { registry->create(label, route, attributes, place); });
}

void ShellWindows::place_window(std::string label, Position place, int width, int height)
{
    shell::post_to_main([registry = m_registry, label = std::move(label), place, width, height] {
        GtkWindow* window = registry->find(label);
        // The window may have been closed before this post runs; the request is then dropped.
        if (window == nullptr)
            return;
        gtk_window_move(window, place.x, place.y);
        gtk_window_resize(window, width, height);
    });
}

} // namespace pellix_desktop_lib::windows
