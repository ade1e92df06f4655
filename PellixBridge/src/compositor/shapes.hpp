#pragma once

// Shapes rasterised once by Cairo into canvas pictures: rounded rectangles, squircles, the click
// ring. Drawing happens in canvas coordinates (top left, y down); the bitmap covers the drawing
// rectangle grown outwards to whole pixels, so a shape lands where it is placed without being
// resampled.

#include <functional>
#include <optional>
#include <vector>

#include <cairo.h>

#include "compositor/canvas.hpp"
#include "compositor/color.hpp"
#include "compositor/geometry.hpp"

namespace pellix_bridge::compositor {

struct Point {
    double x = 0;
    double y = 0;
};

// The outline of a superellipse of exponent 4 in each corner, joined by straight sides: the
// corner size is min(half the shorter side, 1.35·radius), 21 points a corner from the top-left
// corner on round. A radius of 0 or less gives the rectangle's corners.
std::vector<Point> squircle_points(const Rect& rect, double radius);

void add_squircle_path(cairo_t* context, const Rect& rect, double radius);

// Circular corners of radius min(half the shorter side, radius), never below 0.
void add_rounded_rect_path(cairo_t* context, const Rect& rect, double radius);

void set_source(cairo_t* context, const Color& color);

// A transparent bitmap over `drawing` handed to `routine` with a context in canvas coordinates;
// none when the rectangle is empty, not finite or too large to allocate.
std::optional<PlacedImage> draw_bitmap(const Rect& drawing, const std::function<void(cairo_t*)>& routine);

std::optional<PlacedImage> rounded_rect_image(const Color& color, const Rect& rect, double radius);

std::optional<PlacedImage> squircle_image(const Color& color, const Rect& rect, double radius);

// 256 × 256: an opaque white ring of width 14 whose outer edge is 1 pixel inside the border.
Canvas ring_image();

} // namespace pellix_bridge::compositor
