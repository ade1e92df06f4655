#pragma once

// Pictures laid over the screen layer at fractional canvas positions, and the coverage of the
// plain shapes the overlays clip with, computed per pixel rather than drawn.

#include <cstdint>

#include "compositor/canvas.hpp"
#include "compositor/geometry.hpp"
#include "compositor/pixel_rows.hpp"

namespace pellix_bridge::compositor::overlays {

// `image` with its top-left corner at canvas (x, y), source-over `target` (a picture placed on the
// canvas) at `opacity`. Fractional places are filtered bilinearly, so a moving overlay glides
// rather than stepping a pixel at a time. Nothing happens for an opacity of 0 or less or a place
// that is not finite.
void composite_at(PlacedImage& target, const Canvas& image, double x, double y, double opacity);

// How much of the pixel whose top-left corner is (x, y) lies in a disc or in a rounded rectangle
// (radius at most half the shorter side), 0 to 1, with a one-pixel ramp across the edge.
double disc_coverage(double x, double y, double centre_x, double centre_y, double radius);
double rounded_rect_coverage(double x, double y, const Rect& rect, double radius);

// The whole pixels of `target`'s picture that `area` (canvas coordinates) touches, as rows and
// columns of the picture; empty when they do not meet.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
PixelBox pixels_touched(const PlacedImage& target, const Rect& area);

} // namespace pellix_bridge::compositor::overlays
