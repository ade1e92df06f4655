/*
 * Shows a single-file chooser and hands the picked path to a callback. A call on any thread is
 * posted to the main loop, where show builds the dialog and returns without waiting for the user.
 * The response signal later runs answered, which reads the path, takes the dialog down and then
 * calls back.
 */
#include "windows/gtk_file_dialog.hpp"

#include <memory>

#include <gtk/gtk.h>

#include "shell/main_thread.hpp"

namespace pellix_desktop_lib::windows {
namespace {

using commands::dialogs::FileChoice;

// The answer's call, held by the dialog until its response.
struct Waiting {
    commands::dialogs::FileDialog::Chosen chosen;
};

void answered(GtkNativeDialog* dialog, gint response, gpointer data)
{
    // Takes ownership of the Waiting allocated in show, so it is freed however this handler ends.
    std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
    std::optional<std::filesystem::path> picked;
    // Any other response, such as cancel, leaves picked empty, and the callback is still called.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            // None for a file that is not local (a network location without a local path).
            if (char* path = g_file_get_path(file)) {
                picked = std::filesystem::path(path);
                g_free(path);
            }
            g_object_unref(file);
        }
    }
    // Destroying a native dialog does not release the reference that creating it returned, so the
    // unref is needed too. Both come before the callback, which may then open another dialog.
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    waiting->chosen(std::move(picked));
}

void show(const FileChoice& choice, commands::dialogs::FileDialog::Chosen chosen)
{
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        choice.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    for (const auto& wanted : choice.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions)
            gtk_file_filter_add_pattern(filter, commands::dialogs::any_case_pattern(extension).c_str());
        // The chooser takes the floating reference.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(answered), new Waiting{std::move(chosen)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace

void GtkFileDialog::choose(FileChoice choice, Chosen chosen) const
{
    shell::post_to_main([choice = std::move(choice), chosen = std::move(chosen)]() mutable { show(choice, std::move(chosen)); });
}

} // namespace pellix_desktop_lib::windows
