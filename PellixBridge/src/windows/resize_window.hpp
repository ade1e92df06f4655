#pragma once

// Giving another application's window an exact size, addressed by its X window id as the capture
// targets list it. The window keeps its position; only its size is asked for, and the owner (or
// its window manager) applies it on its own schedule.

#include <cstdint>
#include <optional>

namespace pellix_bridge::windows {

enum class ResizeOutcome {
    // The window was found and the size was accepted; a window with a fixed size may keep its own.
    Accepted,
    // No X display can be opened, so no window of another client can be reached.
    NotTrusted,
    // No such window, one without owner pid or bounds, one of this process, none of the owner's
    // windows matching it, or a window that went away meanwhile.
    NotFound,
    // The size is not one an X window can have, or the server refused it.
    Refused,
};

// The C interface's code of an outcome: 0, 1, 2, 3 in the order above.
std::int32_t resize_code(ResizeOutcome outcome);

struct WindowSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// The size in whole pixels (points are pixels on X11), rounded; none unless both are finite and
// 1 to 32767 after rounding, since X sizes are 16-bit and larger values would wrap.
std::optional<WindowSize> usable_size(double width, double height);

// Never throws and logs nothing: every failure is an outcome.
ResizeOutcome resize_window(std::uint32_t window_id, double width, double height);

} // namespace pellix_bridge::windows
