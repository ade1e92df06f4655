/*
 * Converts fractions of the source frame to canvas positions by way of source pixels and the
 * visible window. Results are not clamped, so points outside the window land outside the content
 * rectangle.
 */
#include "compositor/overlays/screen_mapping.hpp"

namespace pellix_bridge::compositor::overlays {

double ScreenMapping::x_of(double fraction) const
{
    // With source width 1920, window 480 to 1440 and content 800 wide at 100, fraction 0.5 gives
    // 500.
    return content.x + content.w * (source_width * fraction - window.left) / window.width;
}

double ScreenMapping::y_of(double fraction) const
{
    return content.y + content.h * (source_height * fraction - window.top) / window.height;
}

ScreenMapping screen_mapping(const Rect& content, const SourceWindow& window, int source_width, int source_height,
    const std::optional<pellix_core::domain::editor::Crop>& crop)
{
    const pellix_core::domain::editor::Crop c = crop.value_or(pellix_core::domain::editor::Crop{}).clamped();
    const double ws = source_width;
    const double hs = source_height;
    return {content, window, source_width, source_height, {ws * c.x, hs * c.y, ws * c.w, hs * c.h}};
}

} // namespace pellix_bridge::compositor::overlays
