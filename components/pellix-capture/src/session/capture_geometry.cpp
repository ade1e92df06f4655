/*
 * Turns sizes and areas given in points into what a capture can use: even pixel sizes, and areas
 * cut down to the part that lies on the display.
 */
#include "pellix_capture/session/capture_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_capture::session {
namespace {

using pellix_core::CoreError;

// Keeps the cast to an integer in range for huge or infinite sizes; being even, it is not rounded
// up further.
constexpr double max_side = 1 << 30;

std::uint64_t pixel_side(double points, double scale)
{
    // For example, 100.5 points at scale 1 round to 101 and end as 102.
    const double pixels = std::round(points * scale);
    // Written so that a side that is not a number takes the first branch.
    const std::uint64_t side = !(pixels >= 2) ? 2 : static_cast<std::uint64_t>(std::min(pixels, max_side));
    return side % 2 == 0 ? side : side + 1;
}

} // namespace

PixelSize pixel_dims(PointSize size, double scale)
{
    // A scale below 1, or one that is not a number, counts as 1.
    const double used_scale = scale >= 1 ? scale : 1;
    return PixelSize{pixel_side(size.width, used_scale), pixel_side(size.height, used_scale)};
}

pellix_core::Result<targets::Frame> clip_area(
    const pellix_core::domain::recording::CaptureSource::Area& area, PointSize display_size)
{
    // Comparisons with NaN are false, so without this check such an area would pass the tests
    // below.
    if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) || !std::isfinite(area.height))
        return std::unexpected(CoreError::invalid_input("area is not a finite rectangle"));
    if (area.width < 1 || area.height < 1)
        return std::unexpected(CoreError::invalid_input("area is smaller than one point"));
    // Coordinates are relative to the display: x -10 with width 100 becomes left 0, right 90.
    const double left = std::max(area.x, 0.0);
    const double top = std::max(area.y, 0.0);
    const double right = std::min(area.x + area.width, display_size.width);
    const double bottom = std::min(area.y + area.height, display_size.height);
    if (right - left < 1 || bottom - top < 1)
        return std::unexpected(CoreError::invalid_input("area is outside the display"));
    return targets::Frame{left, top, right - left, bottom - top};
}

} // namespace pellix_capture::session
