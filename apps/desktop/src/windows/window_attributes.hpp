#pragma once

// How a window of the shell looks and behaves, as its creator asks for it. No window system
// types, so that the commands describe their windows without linking one.

#include <optional>
#include <string>

namespace pellix_desktop_lib::windows {

struct WindowAttributes {
    std::string title = "Pellix";
    int width = 800; // inner size, logical points
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool decorated = true;
    bool resizable = true;
    bool transparent = false;
    bool keep_above = false;
    bool all_desktops = false;
    bool takes_focus = true;
    // Bars and prompts: a utility window outside the task bar.
    bool utility = false;
    // Centred on the screen when no place is given.
    bool centred = false;
};

} // namespace pellix_desktop_lib::windows
