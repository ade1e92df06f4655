#pragma once

// The call prompt in the shell's windows. Creation is posted to the main thread, so it cannot
// fail here; the monitor query can.

#include "calls/call_prompt.hpp"

namespace pellix_desktop_lib::calls {

class ShellPromptWindows final : public CallPromptWindows {
public:
    // The windows outlive this.
    explicit ShellPromptWindows(windows::ShellWindows& windows) : m_windows(windows) {}

    pellix_core::Result<std::optional<windows::MonitorGeometry>> primary_monitor() const override;
    void close_window(std::string_view label) override;
    pellix_core::Result<void> create_window(std::string_view label, std::string route,
        const windows::WindowAttributes& attributes, windows::Position place) override;

private:
    windows::ShellWindows& m_windows;
};

} // namespace pellix_desktop_lib::calls
