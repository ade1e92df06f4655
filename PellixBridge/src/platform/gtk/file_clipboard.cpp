/*
 * Puts one file on the desktop clipboard in several forms at once, prepared as strings beforehand
 * and copied out whenever another program asks for one. A caller that already owns the default
 * main context sets the clipboard directly. Any other thread puts the strings in a shared record,
 * queues the work on the loop and waits for its answer. Once GTK accepts, a heap copy of the
 * strings belongs to the clipboard until forget_offer deletes it.
 */
#include "platform/gtk/file_clipboard.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <gtk/gtk.h>

namespace pellix_bridge::platform::gtk {
namespace {

struct Offer {
    std::string uri_list;
    std::string copied_files;
    std::string text;
};

// The numbers tie the target table to give_target: GTK hands back the one stored beside the
// requested type. Both plain text types share Text.
enum Target : guint { UriList, CopiedFiles, Text };

void give_target(GtkClipboard*, GtkSelectionData* selection, guint target, gpointer owner)
{
    const Offer& offer = *static_cast<const Offer*>(owner);
    const auto set_bytes = [selection](const char* type, const std::string& bytes) {
        gtk_selection_data_set(selection, gdk_atom_intern_static_string(type), 8,
            reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
    };
    if (target == UriList)
        set_bytes("text/uri-list", offer.uri_list);
    else if (target == CopiedFiles)
        set_bytes("x-special/gnome-copied-files", offer.copied_files);
    else
        gtk_selection_data_set_text(selection, offer.text.c_str(), static_cast<gint>(offer.text.size()));
}

void forget_offer(GtkClipboard*, gpointer owner)
{
    delete static_cast<Offer*>(owner);
}

// On the GTK main thread.
bool take_clipboard(const Offer& offer)
{
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, UriList},
        {const_cast<gchar*>("x-special/gnome-copied-files"), 0, CopiedFiles},
        {const_cast<gchar*>("UTF8_STRING"), 0, Text},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, Text},
    };
    // A GLib loop may run without GTK having opened a display.
    if (gdk_display_get_default() == nullptr)
        return false;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (clipboard == nullptr)
        return false;
    // GTK asks for the data long after this call, so it gets a copy of its own instead of the
    // caller's offer.
    auto owned = std::make_unique<Offer>(offer);
    // GTK calls forget_offer once the clipboard passes to someone else; on refusal it keeps nothing.
    if (gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), &give_target, &forget_offer, owned.get()) == FALSE)
        return false;
    // From here forget_offer deletes the copy; keeping it in the unique_ptr would free it twice.
    owned.release();
    return true;
}

// Shared by the waiting caller and the main loop, whichever lets go last frees it.
struct Handoff {
    Offer offer;
    std::mutex mutex;
    std::condition_variable done_changed;
    // Written together with taken under the mutex. The wait tests it, so work that finishes before
    // the wait begins is not missed.
    bool done = false;
    bool taken = false;
};

// The clipboard is taken before the mutex is locked, so slow GTK work cannot keep the caller from
// returning at its time limit.
gboolean run_on_main_thread(gpointer data)
{
    auto& handoff = **static_cast<std::shared_ptr<Handoff>*>(data);
    const bool taken = take_clipboard(handoff.offer);
    const std::lock_guard lock(handoff.mutex);
    handoff.taken = taken;
    handoff.done = true;
    handoff.done_changed.notify_all();
    return G_SOURCE_REMOVE;
}

// Drops only the loop's reference; the record itself goes here if the caller has already given up
// waiting.
void release_handoff(gpointer data)
{
    delete static_cast<std::shared_ptr<Handoff>*>(data);
}

// Empty when GLib cannot form a URI, for instance from a relative path; offer_file then returns
// false.
std::string file_uri(const std::filesystem::path& file)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        return {};
    }
    std::string text(uri);
    g_free(uri);
    return text;
}

std::string display_text(const std::filesystem::path& file)
{
    gchar* name = g_filename_display_name(file.c_str());
    std::string text(name);
    g_free(name);
    return text;
}

} // namespace

bool offer_file(const std::filesystem::path& file)
{
    const std::string uri = file_uri(file);
    if (uri.empty())
        return false;
    Offer offer{uri + "\r\n", "copy\n" + uri, display_text(file)};

    GMainContext* main_context = g_main_context_default();
    if (g_main_context_is_owner(main_context) != FALSE)
        return take_clipboard(offer);
    // Free to acquire means that no loop is running it, so handed-over work would never run. GDK is
    // not touched from here: it belongs to the loop's thread.
    if (g_main_context_acquire(main_context) != FALSE) {
        // The acquire was only a test; holding on to the context would keep another thread from
        // running its loop.
        g_main_context_release(main_context);
        return false;
    }
    auto handoff = std::make_shared<Handoff>();
    handoff->offer = std::move(offer);
    g_main_context_invoke_full(main_context, G_PRIORITY_DEFAULT, &run_on_main_thread,
        new std::shared_ptr<Handoff>(handoff), &release_handoff);
    std::unique_lock lock(handoff->mutex);
    if (!handoff->done_changed.wait_for(lock, std::chrono::seconds(2), [&] { return handoff->done; }))
        return false;
    return handoff->taken;
}

} // namespace pellix_bridge::platform::gtk
