#pragma once

// The drawn phone around the screen: a metal body with side buttons and a black bezel, and the
// camera island that sits over the top of the screen. Both are drawn into a bitmap context in
// canvas coordinates and cached by the compositor.

#include <cairo.h>

#include "compositor/geometry.hpp"

namespace pellix_bridge::compositor {

// Buttons, body, band highlight, bezel and the screen's faint edge; the screen area stays the
// bezel's colour.
void draw_device_body(cairo_t* context, const DeviceGeometry& device);

// The black capsule and its lens.
void draw_device_island(cairo_t* context, const DeviceGeometry& device);

} // namespace pellix_bridge::compositor
