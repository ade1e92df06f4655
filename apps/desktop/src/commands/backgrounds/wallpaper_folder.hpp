#pragma once

// Where the desktop's own wallpapers are: "/usr/share/backgrounds", read with its sub-folders one
// level down (Debian keeps GNOME's pictures in "gnome/"). Builds with the test switches take
// PELLIX_TEST_WALLPAPERS instead when it is set and not empty.

#include <filesystem>

namespace pellix_desktop_lib::commands::backgrounds {

std::filesystem::path wallpaper_folder();

} // namespace pellix_desktop_lib::commands::backgrounds
