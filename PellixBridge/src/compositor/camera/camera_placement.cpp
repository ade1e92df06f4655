/*
 * Turns canvas and picture sizes, style values and a face point into rectangles, without drawing
 * or keeping state. place_bubble builds on bubble_margin and corner_fraction to put the overlay
 * bubble on the canvas. The two crop functions work in picture pixels instead: one cuts a square
 * around the face, the other finds the part of the picture that fills a given canvas rectangle.
 */
#include "compositor/camera/camera_placement.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::compositor::camera {

double face_value(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? *value : 0.5;
}

double bubble_margin(int width, int height, double pad)
{
    const double side = std::min(width, height);
    return std::max(std::isfinite(pad) ? 0.5 * pad : 0.0, 0.03 * side);
}

double corner_fraction(std::string_view shape)
{
    if (shape == "circle")
        return 0.5;
    if (shape == "rounded")
        return 0.22;
    return 0.04;
}

std::optional<BubblePlacement> place_bubble(int width, int height, double pad,
    const exporting::job::JobStyle::Camera& style, double camera_scale, std::optional<double> flip)
{
    const double scale = std::isfinite(camera_scale) ? camera_scale : 1;
    const double diameter = scale * style.size * std::min(width, height);
    // Written as a negation so that a diameter that is not a number is rejected too.
    if (!(diameter > 0) || !std::isfinite(diameter))
        return std::nullopt;
    const double margin = bubble_margin(width, height, pad);
    const bool left = style.position == "topLeft" || style.position == "bottomLeft";
    const bool top = style.position == "topLeft" || style.position == "topRight";
    const double near_left = margin;
    const double near_right = width - margin - diameter;
    const double home = left ? near_left : near_right;
    const double far = left ? near_right : near_left;
    // A flip beyond its range would carry the bubble off the canvas.
    const double slide = flip && std::isfinite(*flip) ? std::clamp(*flip, 0.0, 1.0) : 0.0;
    // On a 1000 by 500 canvas with margin 15 and diameter 100, a top left bubble has home 15 and
    // far 885, so a flip of 0.5 puts it at 450.
    const double x = home + slide * (far - home);
    const double y = top ? margin : height - margin - diameter;
    return BubblePlacement{{x, y, diameter, diameter}, corner_fraction(style.shape)};
}

Rect face_square(int width, int height, double face_x, double face_y)
{
    const double side = std::min(width, height);
    // With a 1920 by 1080 picture and face_x 0.9, the centred square would start at 1188 and is
    // held at 840, its last place inside the picture.
    const double x = std::min(width - side, std::max(0.0, face_x * width - side / 2));
    const double y = std::min(height - side, std::max(0.0, face_y * height - side / 2));
    return {x, y, side, side};
}

Rect cover_window(int width, int height, const Rect& target, double face_x, double face_y)
{
    const double k = std::max(target.w / width, target.h / height);
    const double scaled_width = k * width;
    const double scaled_height = k * height;
    // The two bounds keep the scaled picture's left edge at or before the target's, and its right
    // edge at or past it, so no gap opens at either side.
    const double left = std::min(target.x, std::max(target.max_x() - scaled_width, target.mid_x() - face_x * scaled_width));
    const double top
        = std::max(target.max_y() - scaled_height, std::min(target.y, target.mid_y() - face_y * scaled_height));
    // Dividing by k goes back from canvas pixels to picture pixels.
    return {(target.x - left) / k, (target.y - top) / k, target.w / k, target.h / k};
}

} // namespace pellix_bridge::compositor::camera
