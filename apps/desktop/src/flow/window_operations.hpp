#pragma once

// The main window as the recording flow moves it. Header-only, so that the shell, which owns the
// windows, implements it without linking the flow and everything it records with.

namespace pellix_desktop_lib::flow {

class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    // Both return at once, also when there is no main window; failures are ignored.
    virtual void hide_main_window() = 0;
    // Unminimizes, shows and focuses the main window, in that order.
    virtual void show_main_window() = 0;
};

} // namespace pellix_desktop_lib::flow
