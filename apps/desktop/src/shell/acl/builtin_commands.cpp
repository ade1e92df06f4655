/*
 * Carries out the built-in commands a page may call, behind one handler that splits the name into
 * module and command and passes it to the window, event or menu function. Each of these settles
 * the invocation's reply, either at once or, for a pop-up menu, when the menu's callback runs.
 * Window and menu commands act on the GTK window found by the caller's label, so a page reaches
 * only its own. Answers are JSON text, with "null" for no result. The only state kept here is the
 * counter that numbers listeners.
 */
#include "shell/acl/builtin_commands.hpp"

#include <array>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "pellix_core/json/node.hpp"
#include "windows/native_menu.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::shell::acl {
namespace {

using bridge::Invocation;

// The events the back end sends; only it may.
constexpr std::array<std::string_view, 4> back_end_events{"pellix-event", "area-selected", "update-changed", "camera-cutout-progress"};

// Settles the reply, so a caller must return without touching it again. The name is given in full,
// as in "Command plugin:menu|append is not supported on Linux".
void unsupported(Invocation& invocation)
{
    invocation.reply.reject_with_text(fmt::format("Command {} is not supported on Linux", invocation.command));
}

// A body that is not JSON, a missing key and a value that is no string all give the empty string;
// callers cannot tell these apart from an empty argument.
std::string text_argument(const Invocation& invocation, std::string_view key)
{
    const auto* args = std::get_if<pellix_core::json::Node>(&invocation.body);
    const auto* value = args != nullptr ? args->find(key) : nullptr;
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

// Doubled braces print as single ones: 800 and 600 give {"width":800,"height":600}.
std::string size_json(int width, int height) { return fmt::format(R"({{"width":{},"height":{}}})", width, height); }

std::string position_json(int x, int y) { return fmt::format(R"({{"x":{},"y":{}}})", x, y); }

const char* boolean(bool value) { return value ? "true" : "false"; }

// A window that is not realised has no GdkWindow yet; it then counts as having no state flags set,
// so it is neither iconified, fullscreen nor above.
GdkWindowState state_of(GtkWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

void start_dragging(GtkWindow* window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    // The page's call carries no GDK event, so the pointer's present position in root coordinates,
    // the primary button and the current time stand in for the button press that GTK expects.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(GtkWindow* window)
{
    // A window of fixed size is left alone, yet the page still gets "null" as for a toggle that
    // worked.
    if (!gtk_window_get_resizable(window))
        return;
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

// A window query's answer, or none for a command that is no query.
std::optional<std::string> query(std::string_view command, GtkWindow* window)
{
    const GdkWindowState state = state_of(window);
    int a = 0;
    int b = 0;
    if (command == "inner_size" || command == "outer_size") {
        // GTK sizes are in logical pixels while the answer is in device pixels: a window of 800 by
        // 600 at scale 2 answers 1600 by 1200.
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        // The frame extents include the window manager's decorations. Before the window is
        // realised there is no frame to ask for, and outer_size falls through to the inner size.
        if (command == "outer_size" && gdk != nullptr) {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return size_json(frame.width * scale, frame.height * scale);
        }
        gtk_window_get_size(window, &a, &b);
        return size_json(a * scale, b * scale);
    }
    if (command == "inner_position" || command == "outer_position") {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        if (gdk != nullptr && command == "outer_position") {
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return position_json(frame.x, frame.y);
        }
        if (gdk != nullptr)
            gdk_window_get_origin(gdk, &a, &b);
        return position_json(a, b);
    }
    // GTK's scale factor is a whole number, so the text is already valid JSON.
    if (command == "scale_factor")
        return fmt::format("{}", gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    // GTK returns null for a window without a title; the page then gets an empty JSON string.
    // json_string also does the quoting, which the numeric answers do not need.
    if (command == "title") {
        const char* title = gtk_window_get_title(window);
        return bridge::json_string(title != nullptr ? title : "");
    }
    // The flags are all read before the name is looked up, so every entry must be a plain getter
    // without side effects. is_maximizable repeats the resizable flag to agree with
    // toggle_maximize, which ignores a window of fixed size.
    const std::array<std::pair<std::string_view, bool>, 12> flags{{
        {"is_visible", gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE},
        {"is_maximized", gtk_window_is_maximized(window) != FALSE},
        {"is_minimized", (state & GDK_WINDOW_STATE_ICONIFIED) != 0},
        {"is_fullscreen", (state & GDK_WINDOW_STATE_FULLSCREEN) != 0},
        {"is_focused", gtk_window_is_active(window) != FALSE},
        {"is_decorated", gtk_window_get_decorated(window) != FALSE},
        {"is_resizable", gtk_window_get_resizable(window) != FALSE},
        {"is_maximizable", gtk_window_get_resizable(window) != FALSE},
        {"is_minimizable", true},
        {"is_closable", gtk_window_get_deletable(window) != FALSE},
        {"is_enabled", gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE},
        {"is_always_on_top", (state & GDK_WINDOW_STATE_ABOVE) != 0},
    }};
    for (const auto& [name, value] : flags) {
        if (name == command)
            return std::string(boolean(value));
    }
    return std::nullopt;
}

// Actions answer "null" at the end, while queries and rejections settle the reply themselves and
// return early. A new branch has to keep to one of these two ways, or the reply is settled twice.
void window_command(windows::ShellWindows& windows, Invocation& invocation, std::string_view command)
{
    GtkWindow* window = windows.window_of(invocation.label);
    if (window == nullptr) {
        invocation.reply.reject_with_text(fmt::format("window {} not found", invocation.label));
        return;
    }
    if (command == "start_dragging")
        start_dragging(window);
    else if (command == "internal_toggle_maximize")
        toggle_maximize(window);
    else if (command == "close")
        // The main window only hides: the application lives on in its other windows.
        invocation.label == "main" ? gtk_widget_hide(GTK_WIDGET(window)) : windows.close_window(invocation.label);
    else if (command == "set_focus")
        gtk_window_present(window);
    else if (auto answer = query(command, window)) {
        invocation.reply.resolve(std::move(*answer));
        return;
    } else {
        unsupported(invocation);
        return;
    }
    invocation.reply.resolve("null");
}

// Only listen and unlisten succeed. No listener is recorded, so unlisten has nothing to remove and
// accepts any id.
void event_command(Invocation& invocation, std::string_view command)
{
    // Every view hears every event already; a listener's id only lets the page let go of it.
    static std::atomic<std::uint64_t> next_listener = 1;
    if (command == "listen") {
        invocation.reply.resolve(fmt::format("{}", next_listener++));
        return;
    }
    if (command == "unlisten") {
        invocation.reply.resolve("null");
        return;
    }
    // Reached by emit and emit_to, and neither sends anything: the check below only gives the back
    // end's own events a clearer rejection than the general one.
    const std::string event = text_argument(invocation, "event");
    if (std::ranges::find(back_end_events, event) != back_end_events.end()) {
        invocation.reply.reject_with_text(fmt::format("event {} is sent by the application only", event));
        return;
    }
    unsupported(invocation);
}

// The pages build and show a pop-up menu in one call, "popup" with {items}: the entries go over
// the caller's window as one GTK menu, and the call answers the chosen index or null once the
// menu has closed.
void menu_command(windows::ShellWindows& windows, Invocation& invocation, std::string_view command)
{
    if (command != "popup") {
        unsupported(invocation);
        return;
    }
    GtkWindow* window = windows.window_of(invocation.label);
    if (window == nullptr) {
        invocation.reply.reject_with_text(fmt::format("window {} not found", invocation.label));
        return;
    }
    // A body that is not JSON and one without "items" both reach the reader as a null pointer;
    // whatever error it returns becomes the rejection text.
    const auto* args = std::get_if<pellix_core::json::Node>(&invocation.body);
    auto entries = windows::read_menu_entries(args != nullptr ? args->find("items") : nullptr);
    if (!entries) {
        invocation.reply.reject_with_text(entries.error().display());
        return;
    }
    // The reply moves into shared ownership because the menu's callback, which runs after this
    // function may have returned, and the failure path below both need it. From here on
    // invocation.reply is moved from and must not be used.
    auto reply = std::make_shared<bridge::Reply>(std::move(invocation.reply));
    // The callback gets no value when the menu closes without a choice. Index 0 is a real choice,
    // so the test is on the optional and not on the number.
    auto shown = windows::popup_menu(window, invocation.label, std::move(*entries), [reply](std::optional<std::size_t> chosen) {
        reply->resolve(chosen ? fmt::format("{}", *chosen) : std::string("null"));
    });
    if (!shown)
        reply->reject_with_text(shown.error().display());
}

} // namespace

BuiltinHandler builtin_commands(windows::ShellWindows& windows)
{
    return [&windows](Invocation& invocation, const ResolvedEntry&) {
        // Relies on the gate passing only names that start with "plugin:", since substr throws on
        // a shorter name. "plugin:window|close" leaves "window|close", with the bar at 6, hence
        // module "window" and command "close".
        const std::string_view name = std::string_view(invocation.command).substr(std::string_view("plugin:").size());
        const std::size_t bar = name.find('|');
        const std::string_view module = name.substr(0, bar);
        // Without a bar the whole name is the module and the command is empty, which matches no
        // command and ends in a rejection.
        const std::string_view command = bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
        if (module == "window")
            window_command(windows, invocation, command);
        else if (module == "event")
            event_command(invocation, command);
        else if (module == "menu")
            menu_command(windows, invocation, command);
        else
            unsupported(invocation);
    };
}

} // namespace pellix_desktop_lib::shell::acl
