/*
 * Picks the one folder that wallpapers are read from, with the environment consulted only in
 * builds that have the test switch.
 */
#include "commands/backgrounds/wallpaper_folder.hpp"

#include <cstdlib>

namespace pellix_desktop_lib::commands::backgrounds {

std::filesystem::path wallpaper_folder()
{
#if PELLIX_WALLPAPER_TEST_OVERRIDE
    if (const char* folder = std::getenv("PELLIX_TEST_WALLPAPERS"); folder && *folder != '\0')
        return folder;
#endif
    return "/usr/share/backgrounds";
}

} // namespace pellix_desktop_lib::commands::backgrounds
