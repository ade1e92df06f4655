#pragma once

// The windows the recording toggle opens and closes. Header-only, like WindowOperations, so that
// the flow does not link the window system; the shell's windows implement it.

#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::flow {

inline constexpr std::string_view capture_bar_label = "capture-bar";

class CaptureBarWindows {
public:
    virtual ~CaptureBarWindows() = default;

    // Whether a window of `label` is open now; only on the thread that owns the windows, where
    // the shortcut and the menu deliver their choices.
    virtual bool has_window(std::string_view label) const = 0;
    // Returns at once; a missing window is skipped.
    virtual void close_window(std::string label) = 0;
    // Hides main and opens the bar; the error's text is what the user is told.
    [[nodiscard]] virtual pellix_core::Result<void> show_capture_bar(const std::optional<std::string>& source) = 0;
};

} // namespace pellix_desktop_lib::flow
