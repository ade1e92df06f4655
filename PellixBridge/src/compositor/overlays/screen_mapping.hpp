#pragma once

// Where a point of the recorded frame lands on the canvas once the crop, zoom and focus have
// chosen the visible window: every overlay is placed through this, so it follows the picture.

#include "compositor/geometry.hpp"

namespace pellix_bridge::compositor::overlays {

struct ScreenMapping {
    // The content rectangle on the canvas and the source window shown in it.
    Rect content;
    SourceWindow window;
    int source_width = 0;
    int source_height = 0;
    // The crop in source pixels (top left, y down), clamped as the window was.
    Rect crop;

    // Canvas x and y of a point given as fractions of the source frame from its top-left corner.
    double x_of(double fraction) const;
    double y_of(double fraction) const;
    // Canvas pixels per source pixel.
    double scale() const { return window.scale; }
};

ScreenMapping screen_mapping(const Rect& content, const SourceWindow& window, int source_width, int source_height,
    const std::optional<pellix_core::domain::editor::Crop>& crop);

} // namespace pellix_bridge::compositor::overlays
