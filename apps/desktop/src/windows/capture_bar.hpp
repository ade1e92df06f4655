#pragma once

// Where the capture bar goes and what it shows: centred on the primary monitor with its bottom
// 96 points above the monitor's bottom, or at (200, 600) without a monitor; the route
// "capture?source=<source>" or "capture".

#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"
#include "windows/primary_monitor.hpp"

namespace pellix_desktop_lib::windows {

inline constexpr int capture_bar_width = 1000;
inline constexpr int capture_bar_height = 76;

struct Position {
    int x = 0;
    int y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// In logical points, as windows are placed.
Position capture_bar_position(const std::optional<MonitorGeometry>& monitor);

// "index.html#/capture?source=area"; InvalidInput "unknown capture source {}" for anything but
// "display", "window", "area" and "device", which keeps page text out of the route.
[[nodiscard]] pellix_core::Result<std::string> capture_bar_route(const std::optional<std::string>& source);

} // namespace pellix_desktop_lib::windows
