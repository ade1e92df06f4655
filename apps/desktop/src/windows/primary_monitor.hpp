#pragma once

// The primary monitor as the window system reports it, behind an interface so that tests can
// report none or a failure. Callable from any thread.

#include <optional>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::windows {

// In physical pixels; scale is the monitor's device pixels per logical point (positive, finite).
struct MonitorGeometry {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
};

class PrimaryMonitor {
public:
    virtual ~PrimaryMonitor() = default;
    // None when the window system reports no monitor; an error when the query itself failed.
    [[nodiscard]] virtual pellix_core::Result<std::optional<MonitorGeometry>> query() const = 0;
};

} // namespace pellix_desktop_lib::windows
