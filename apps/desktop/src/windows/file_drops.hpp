#pragma once

// Files dragged onto a window's view, taken before WebKit sees them: a drag that carries
// "text/uri-list" is the shell's, any other is left to the page's own drag and drop. The
// listener hears "enter" and "over" while files are over the view, "leave" when they go (GTK
// also leaves right before a drop), and "drop" with the local files the drop named (see
// dropped_files.hpp). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace pellix_desktop_lib::windows {

using DropListener = std::function<void(const std::string& label, std::string_view kind, const std::vector<std::string>& paths)>;

// The label is the role of the view's window when the drag arrives.
void follow_file_drops(GtkWidget* view, std::shared_ptr<const DropListener> listener);

} // namespace pellix_desktop_lib::windows
