#pragma once

// The shell's windows by label: each a GtkWindow holding one web view of our pages, its X
// WM_WINDOW_ROLE set to the label. Every operation may be called from any thread: it is posted
// to the main thread, in order, and never waited for. A window that no longer exists is skipped
// without a word. close_window frees the label at once, so a window of the same label can be
// created right after.
//
// "main" (1120 × 740, at least 900 × 600) exists for the whole run: closing it hides it.

#include <memory>
#include <optional>
#include <string>

#include "flow/window_operations.hpp"
#include "pellix_core/result.hpp"
#include "windows/capture_bar.hpp"
#include "windows/primary_monitor.hpp"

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
};

WindowAttributes main_window_attributes();
WindowAttributes capture_bar_attributes();

class ShellWindows final : public flow::WindowOperations {
public:
    explicit ShellWindows(std::shared_ptr<const PrimaryMonitor> monitor);
    ~ShellWindows() override;

    // Creates "main" at "index.html" and shows it.
    void create_main_window();

    void show_main_window() override;
    void hide_main_window() override;
    void close_window(std::string label);

    // Hides main, then places and opens "capture-bar" (replacing an open one). Fails with the
    // source's InvalidInput before anything changes, or with the monitor query's error, main
    // then hidden and no bar created.
    [[nodiscard]] pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source);

    // A window of the label at pellix://localhost/<route>, replacing one of the same label.
    // Without a place the window manager chooses.
    void create_window(
        std::string label, std::string route, WindowAttributes attributes, std::optional<Position> place = std::nullopt);

private:
    struct Registry;
    std::shared_ptr<Registry> m_registry; // touched on the main thread only
    std::shared_ptr<const PrimaryMonitor> m_monitor;
};

} // namespace pellix_desktop_lib::windows
