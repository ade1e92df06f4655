#pragma once

// The call prompt: the one window "call-prompt", 360 × 176 points, 16 points from the right edge
// of the primary monitor and 40 below its top, or at (40, 40) without a monitor. Frameless,
// transparent, above other windows, on every desktop, outside the task bar, never taking the
// focus. Opening one replaces any prompt already shown.

#include <optional>
#include <string>

#include "pellix_core/result.hpp"
#include "windows/capture_bar.hpp"
#include "windows/primary_monitor.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::calls {

inline constexpr std::string_view call_prompt_label = "call-prompt";
inline constexpr int call_prompt_width = 360;
inline constexpr int call_prompt_height = 176;

// What the prompt needs of the shell's windows; the shell's windows in the application, a note
// of the calls in tests. Any thread.
class CallPromptWindows {
public:
    virtual ~CallPromptWindows() = default;
    [[nodiscard]] virtual pellix_core::Result<std::optional<windows::MonitorGeometry>> primary_monitor() const = 0;
    // A missing window is no error.
    virtual void close_window(std::string_view label) = 0;
    [[nodiscard]] virtual pellix_core::Result<void> create_window(
        std::string_view label, std::string route, const windows::WindowAttributes& attributes, windows::Position place)
        = 0;
};

// In logical points.
windows::Position call_prompt_position(const std::optional<windows::MonitorGeometry>& monitor);
windows::WindowAttributes call_prompt_attributes();

// Opens the prompt at "index.html#/" + query. Fails with the monitor query's error, no window
// touched, or with the creation's.
[[nodiscard]] pellix_core::Result<void> show_call_prompt(CallPromptWindows& windows, std::string_view query);

} // namespace pellix_desktop_lib::calls
