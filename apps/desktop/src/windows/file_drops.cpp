/*
 * Takes over drags that offer a uri-list on a GTK view and reports them to a listener as "enter",
 * "over", "leave" and "drop". The handlers share one DropState: motion marks the drag as inside,
 * leave clears that, and a drop requests the data, which arrives in a later signal and is parsed
 * there. Other drags pass on to the view's own handlers.
 */
#include "windows/file_drops.hpp"

#include <gtk/gtk.h>

#include "windows/dropped_files.hpp"

namespace pellix_desktop_lib::windows {
namespace {

struct DropState {
    std::shared_ptr<const DropListener> listener;
    bool inside = false;
    // Tells data requested by on_drop() from data the view asked for itself.
    bool awaiting_data = false;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// Looks only at the offered types, so a drag of remote URIs is taken too and ends as a drop
// without paths.
bool carries_files(GdkDragContext* context)
{
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list())
            return true;
    }
    return false;
}

// Windows are told apart by their role; the label is empty when the view is in no window or the
// role is unset.
std::string label_of(GtkWidget* view)
{
    GtkWidget* top = gtk_widget_get_toplevel(view);
    const char* role = GTK_IS_WINDOW(top) ? gtk_window_get_role(GTK_WINDOW(top)) : nullptr;
    return role != nullptr ? role : "";
}

void tell(GtkWidget* view, const DropState& state, std::string_view kind, const std::vector<std::string>& paths = {})
{
    if (state.listener && *state.listener)
        (*state.listener)(label_of(view), kind, paths);
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    if (!carries_files(context))
        return FALSE;
    auto* state = static_cast<DropState*>(data);
    // GTK expects this answer from a handler that returns TRUE; returning TRUE also keeps the
    // signal from the handlers after this one.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    tell(view, *state, state->inside ? "over" : "enter");
    state->inside = true;
    return TRUE;
}

// GTK emits this signal before "drag-drop" as well, so the listener hears "leave" ahead of "drop".
void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data)
{
    auto* state = static_cast<DropState*>(data);
    if (!state->inside)
        return;
    state->inside = false;
    // WebKit never saw this drag come in, so it does not see it go either.
    g_signal_stop_emission_by_name(view, "drag-leave");
    tell(view, *state, "leave");
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data)
{
    if (!carries_files(context))
        return FALSE;
    auto* state = static_cast<DropState*>(data);
    // Set before the request, so on_data() recognises the answer whenever it comes.
    state->awaiting_data = true;
    gtk_drag_get_data(view, context, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time, gpointer data)
{
    auto* state = static_cast<DropState*>(data);
    if (!state->awaiting_data)
        return;
    state->awaiting_data = false;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    const guchar* bytes = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    const auto files = dropped_files(bytes != nullptr && length > 0
            ? std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
            : std::string_view());
    // Called with or without usable files, because the source waits for the drag to end. The
    // second FALSE means the source is not asked to delete its data.
    gtk_drag_finish(context, files.empty() ? FALSE : TRUE, FALSE, time);
    tell(view, *state, "drop", files);
}

} // namespace

void follow_file_drops(GtkWidget* view, std::shared_ptr<const DropListener> listener)
{
    auto* state = new DropState{std::move(listener)};
    // The view owns the state and frees it when it goes. Call this once per view: setting the key
    // again would free the state that the earlier handlers still use.
    g_object_set_data_full(G_OBJECT(view), "pellix-file-drops", state, +[](gpointer data) { delete static_cast<DropState*>(data); });
    // Connected before the view's own handlers run, which come last.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

} // namespace pellix_desktop_lib::windows
