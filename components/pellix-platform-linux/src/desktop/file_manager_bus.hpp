#pragma once

// The file manager's D-Bus interface, org.freedesktop.FileManager1, on the session bus: asked to
// show a file selected in its folder. The call expects no reply and is not waited for; only the
// bus itself is asked, briefly, whether some file manager owns the name or can be started for it.

#include <string>

namespace pellix_platform::desktop {

enum class FileManagerAnswer {
    // ShowItems went out to a file manager that runs, or that the bus starts for it.
    Asked,
    // No session bus, or none of its programs serves the interface.
    Absent,
};

// `file_uri` is a file: URI. Any thread.
FileManagerAnswer ask_file_manager_to_show(const std::string& file_uri);

} // namespace pellix_platform::desktop
