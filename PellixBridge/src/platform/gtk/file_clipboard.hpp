#pragma once

// The desktop clipboard through GTK, which the application's shell runs. GTK objects belong to the
// thread that runs GTK's main loop, so the clipboard is changed there: from any other thread the
// work is handed to that loop and waited for.

#include <filesystem>

namespace pellix_bridge::platform::gtk {

// Takes the clipboard and offers `file` (an absolute path; it need not exist) as file managers
// copy a file: text/uri-list (its percent-encoded file URI), x-special/gnome-copied-files ("copy"
// and the URI) and UTF8_STRING (the path as text). False when GTK has no display or no main loop
// runs the default main context, when the loop does not take the work within two seconds, or when
// GTK refuses the clipboard.
bool offer_file(const std::filesystem::path& file);

} // namespace pellix_bridge::platform::gtk
