#pragma once

// Where a window is and how big, as the X server has it: the test's own view, independent of the
// code under test.

#include <cstdint>
#include <optional>
#include <string>

namespace pellix_testing {

struct WindowGeometry {
    // The window's inside area, relative to the root.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// None when the window does not exist or the display cannot be reached.
std::optional<WindowGeometry> window_geometry(const std::string& display, std::uint32_t window);

} // namespace pellix_testing
