#pragma once

// Where the camera goes: the floating bubble of the overlay layout, the square face crop it shows,
// and the face-centred window of the camera picture that covers the split and camera layouts'
// camera rectangle. Canvas pixels and picture pixels, origin top left, y down. Values from the
// job that are not finite count as absent.

#include <optional>
#include <string_view>

#include "compositor/geometry.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::camera {

// A face coordinate in use: 0.5 when absent or not finite.
double face_value(const std::optional<double>& value);

// The bubble's distance from the canvas edges: max(0.5·pad, 0.03·min(W, H)).
double bubble_margin(int width, int height, double pad);

// Corner radius as a fraction of the diameter: "circle" 0.5, "rounded" 0.22, anything else 0.04.
double corner_fraction(std::string_view shape);

struct BubblePlacement {
    // The bubble's square on the canvas.
    Rect square;
    double corner_fraction = 0;
};

// The bubble of diameter cameraScale·size·min(W, H) in the style's corner, slid towards the other
// side by `flip` (0 to 1, absent 0); a scale that is not finite counts as 1. None when the
// diameter is not above 0. An unknown position is "bottomRight".
std::optional<BubblePlacement> place_bubble(int width, int height, double pad,
    const exporting::job::JobStyle::Camera& style, double camera_scale, std::optional<double> flip);

// The largest centred square of a `width` × `height` picture moved towards the face point as far
// as it stays inside the picture.
Rect face_square(int width, int height, double face_x, double face_y);

// The part of a `width` × `height` picture, as shown (after any mirroring), that covers `target`
// when the picture is scaled to cover it, with the face point as near the middle as covering
// allows.
Rect cover_window(int width, int height, const Rect& target, double face_x, double face_y);

} // namespace pellix_bridge::compositor::camera
