#pragma once

// What the web processes need to play asset: media through our source element, set before GTK
// starts so that every web process inherits it: asset among the protocols WebKit's player may
// use, our plugin folder first on GStreamer's path, and the file the element reads the roots
// from.

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::bridge {

void prepare_media_environment(const std::filesystem::path& plugin_folder, const std::filesystem::path& roots_file);

// A fresh folder of this process's own (mode 0700, in $XDG_RUNTIME_DIR when it is set, else the
// temporary folder) holding an empty roots file (0600), whose path is answered.
[[nodiscard]] pellix_core::Result<std::filesystem::path> create_roots_file();

// Removes the file and its folder; for the process's end.
void remove_roots_file(const std::filesystem::path& roots_file);

} // namespace pellix_desktop_lib::bridge
