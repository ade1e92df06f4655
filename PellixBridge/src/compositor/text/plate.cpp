/*
 * Fills the text plates and clips drawing rectangles to the canvas before a bitmap is made.
 */
#include "compositor/text/plate.hpp"

#include <algorithm>

#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor::text {

double plate_radius(double height)
{
    // The cap takes over at a height of about 85.7: 50 gives 14, 100 gives 24.
    return std::min(0.28 * height, 24.0);
}

void fill_plate(cairo_t* context, const Rect& rect, double alpha)
{
    add_rounded_rect_path(context, rect, plate_radius(rect.h));
    set_source(context, {0.08, 0.08, 0.09, alpha});
    cairo_fill(context);
}

std::optional<PlacedImage> draw_within_canvas(
    const Rect& drawing, int width, int height, const std::function<void(cairo_t*)>& routine)
{
    const double left = std::max(drawing.x, 0.0);
    const double top = std::max(drawing.y, 0.0);
    const double right = std::min(drawing.max_x(), static_cast<double>(width));
    const double bottom = std::min(drawing.max_y(), static_cast<double>(height));
    // NaN edges fail these comparisons too.
    if (!(right > left && bottom > top))
        return std::nullopt;
    // Only the bitmap shrinks; the routine still draws at full canvas coordinates, so a clipped
    // plate keeps its true shape.
    return draw_bitmap({left, top, right - left, bottom - top}, routine);
}

} // namespace pellix_bridge::compositor::text
