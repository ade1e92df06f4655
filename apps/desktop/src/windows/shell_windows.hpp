#pragma once

// The shell's windows by label: each a GtkWindow holding one web view of our pages, its X
// WM_WINDOW_ROLE set to the label. Every operation may be called from any thread: it is posted
// to the main thread, in order, and never waited for. A window that no longer exists is skipped
// without a word. close_window frees the label at once, so a window of the same label can be
// created right after.
//
// "main" (1120 × 740, at least 900 × 600) exists for the whole run: closing it hides it.
// A window that gains or loses the keyboard focus is told to the focus listener, with its label.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/capture_bar_windows.hpp"
#include "flow/window_operations.hpp"
#include "pellix_core/result.hpp"
#include "windows/capture_bar.hpp"
#include "windows/file_drops.hpp"
#include "windows/primary_monitor.hpp"
#include "windows/window_attributes.hpp"

typedef struct _GtkWindow GtkWindow;

namespace pellix_desktop_lib::windows {

WindowAttributes main_window_attributes();
WindowAttributes capture_bar_attributes();

class ShellWindows final : public flow::WindowOperations, public flow::CaptureBarWindows {
public:
    using FocusListener = std::function<void(const std::string& label, bool focused)>;

    explicit ShellWindows(std::shared_ptr<const PrimaryMonitor> monitor);
    ~ShellWindows() override;

    // Called on the main thread for every focus change of a window; set before windows are made.
    void follow_focus(FocusListener listener);
    // Called on the main thread for files dragged over a window (file_drops.hpp); set before
    // windows are made.
    void follow_drops(DropListener listener);
    // A drop of `uri_list` on the window of `label` as a test makes it: "enter", then "drop"
    // with its local files, which are answered. On the main thread only.
    std::vector<std::string> deliver_drop(const std::string& label, std::string_view uri_list);

    // Creates "main" at "index.html" and shows it.
    void create_main_window();

    void show_main_window() override;
    void hide_main_window() override;
    void close_window(std::string label) override;
    // show_main_window, unless a window of `label` is open when the operation runs.
    void show_main_window_unless_open(std::string label);
    // On the main thread only.
    bool has_window(std::string_view label) const override;
    // The window of `label`, or null; on the main thread only.
    GtkWindow* window_of(std::string_view label) const;
    // The route the window was opened at, "index.html#/capture".
    static std::string route_of(GtkWindow* window);
    // The labels of the open windows; on the main thread only.
    std::vector<std::string> labels() const;

    // Hides main, then places and opens "capture-bar" (replacing an open one). Fails with the
    // source's InvalidInput before anything changes, or with the monitor query's error, main
    // then shown again and no bar created.
    [[nodiscard]] pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source) override;

    // The monitor windows are placed on; none when the window system reports none.
    [[nodiscard]] pellix_core::Result<std::optional<MonitorGeometry>> primary_monitor() const { return m_monitor->query(); }

    // A window of the label at pellix://localhost/<route>, replacing one of the same label.
    // Without a place the window manager chooses, unless the attributes centre it.
    void create_window(
        std::string label, std::string route, WindowAttributes attributes, std::optional<Position> place = std::nullopt);
    // Moves the window of the label to `place`, then sizes it to `width` × `height` points.
    void place_window(std::string label, Position place, int width, int height);

private:
    struct Registry;
    std::shared_ptr<Registry> m_registry; // touched on the main thread only
    std::shared_ptr<const PrimaryMonitor> m_monitor;
};

} // namespace pellix_desktop_lib::windows
