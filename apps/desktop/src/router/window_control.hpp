#pragma once

// The window operations the commands carried out by the router use. The shell's windows
// implement them; like them, each is posted to the main thread in call order and not waited for,
// so a later operation always sees the earlier ones done.

#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"
#include "windows/capture_bar.hpp"
#include "windows/window_attributes.hpp"

namespace pellix_desktop_lib::router {

class WindowControl {
public:
    virtual ~WindowControl() = default;

    // Closes the window of the label; nothing happens when none is open.
    virtual void close_window(std::string label) = 0;
    // Unminimises, shows and focuses the main window unless a window of `label` is open then.
    virtual void show_main_window_unless_open(std::string label) = 0;
    virtual void show_main_window() = 0;
    virtual void hide_main_window() = 0;
    // Whether a window of the label is open, as far as the operations run so far go; on the
    // main thread only.
    virtual bool has_window(std::string_view label) const = 0;
    // Hides main and opens the capture bar; the error's text is what the user is told.
    [[nodiscard]] virtual pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source) = 0;
    // A window of the label at the route, replacing one of the same label.
    virtual void create_window(std::string label, std::string route, windows::WindowAttributes attributes,
        std::optional<windows::Position> place) = 0;
    // Moves, then sizes, the window of the label; nothing happens when none is open.
    virtual void place_window(std::string label, windows::Position place, int width, int height) = 0;
};

} // namespace pellix_desktop_lib::router
