#pragma once

// Where the system pointer is, and where a window is, in global coordinates (the root window's
// pixels; one pixel is one point here). Each source has an X connection of its own, used only by
// the thread that samples.

#include <cstdint>
#include <optional>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"

namespace pellix_capture::telemetry {

struct Area {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    // Only an area with room in both directions gives fractions.
    bool has_room() const { return width > 0 && height > 0; }
};

struct PointerState {
    double x = 0;
    double y = 0;
    bool button = false;
};

class PointerSource {
public:
    // Connects to the server DISPLAY names.
    [[nodiscard]] static pellix_core::Result<PointerSource> open();

    // One round trip. Fails only when the connection broke.
    [[nodiscard]] pellix_core::Result<PointerState> pointer();

    // The inside area of the window on the root, in one round trip; none when no such window
    // exists (any more). Fails only when the connection broke.
    [[nodiscard]] pellix_core::Result<std::optional<Area>> window_bounds(std::uint32_t window_id);

private:
    explicit PointerSource(pellix_platform::x11::Connection connection)
        : m_connection(std::move(connection))
    {
    }

    pellix_platform::x11::Connection m_connection;
};

} // namespace pellix_capture::telemetry
