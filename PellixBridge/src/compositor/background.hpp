#pragma once

// The canvas background, made once per export: a colour, a gradient or a picture covering the
// canvas, else black.

#include <optional>
#include <string>

#include "compositor/canvas.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor {

// The style's background as the job gives it; absent keys take the defaults below.
struct BackgroundStyle {
    std::string type;
    std::optional<std::string> color;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<double> angle_degrees;
    std::optional<std::string> path;
    std::optional<double> blur;
};

// The ends of a gradient at `angle` (radians, the CSS convention: 0 runs up, 90° to the right) on
// a W × H canvas, in image space (origin bottom left, y up): just long enough to reach the corners.
struct GradientLine {
    Point start;
    Point end;
    double length = 0;
};
GradientLine gradient_line(double angle, double width, double height);

// How a picture of `picture_width` × `picture_height` covers the canvas: its scale and the canvas
// position of its top-left corner (centred, the overflow cut equally from both sides).
struct CoverPlacement {
    double scale = 0;
    double x = 0;
    double y = 0;
};
CoverPlacement cover_placement(int picture_width, int picture_height, int width, int height);

// The Gaussian sigma of a picture background's blur, none for a blur of 0, absent or not finite.
std::optional<double> background_blur_sigma(std::optional<double> blur, int width, int height);

struct Background {
    Canvas canvas;
    // Set when a picture background could not be used and black stands in for it.
    std::optional<std::string> warning;
};

// Always `width` × `height` and opaque. Gradients default to 135° from "#000000" to "#000000", a
// solid colour to "#000000"; "none", unknown types and a picture without a path are black. A
// picture that cannot be read (missing, not a regular file, damaged, over 100 megapixels) is black
// with the warning "The background picture was left out: <why>".
Background make_background(const BackgroundStyle& style, int width, int height);

} // namespace pellix_bridge::compositor
