#pragma once

// The dark rounded plate under captions and the keys badge, and bitmaps kept within the canvas.

#include <functional>
#include <optional>

#include <cairo.h>

#include "compositor/canvas.hpp"
#include "compositor/geometry.hpp"

namespace pellix_bridge::compositor::text {

// min(0.28·height, 24).
double plate_radius(double height);

// The plate colour (0.08, 0.08, 0.09) at `alpha` filling `rect`.
void fill_plate(cairo_t* context, const Rect& rect, double alpha);

// As draw_bitmap, over the part of `drawing` inside the `width` × `height` canvas only: text wider
// than the canvas never makes a bitmap larger than it.
std::optional<PlacedImage> draw_within_canvas(
    const Rect& drawing, int width, int height, const std::function<void(cairo_t*)>& routine);

} // namespace pellix_bridge::compositor::text
