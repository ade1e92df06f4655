/*
 * Computes where the capture bar goes from a monitor's geometry and scale, and builds the route of
 * its page from a fixed set of sources.
 */
#include "windows/capture_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace pellix_desktop_lib::windows {

Position capture_bar_position(const std::optional<MonitorGeometry>& monitor)
{
    if (!monitor)
        return {200, 600};
    const double scale = monitor->scale;
    // A 2880x1800 monitor at the origin with scale 2 is 1440x900 points, so left is (1440 - 1000)
    // / 2 = 220 and top is 900 - 76 - 96 = 728. On a monitor narrower than the bar, left falls
    // before the monitor's edge.
    const double left = monitor->x / scale + (monitor->width / scale - capture_bar_width) * 0.5;
    const double top = monitor->height / scale + monitor->y / scale - capture_bar_height - 96;
    return {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))};
}

pellix_core::Result<std::string> capture_bar_route(const std::optional<std::string>& source)
{
    if (!source)
        return std::string("index.html#/capture");
    constexpr std::array<std::string_view, 4> sources{"display", "window", "area", "device"};
    if (std::ranges::find(sources, *source) == sources.end())
        return std::unexpected(pellix_core::CoreError::invalid_input(fmt::format("unknown capture source {}", *source)));
    return "index.html#/capture?source=" + *source;
}

} // namespace pellix_desktop_lib::windows
