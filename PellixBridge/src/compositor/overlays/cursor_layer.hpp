#pragma once

// The pointer drawn where the frame record puts it, with ghosts along its trail when it moves fast.

#include "compositor/canvas.hpp"
#include "compositor/overlays/pointer_images.hpp"
#include "compositor/overlays/screen_mapping.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::overlays {

// One drawing of the pointer: canvas point and opacity.
struct PointerMark {
    double x = 0;
    double y = 0;
    double opacity = 0;
};

// The marks to draw, faintest ghost first and the pointer last: four ghosts towards `trail` when
// it is more than six units away and the motion blur is on. `unit` must be above 0.
std::vector<PointerMark> pointer_marks(const PointerMark& pointer, std::optional<PointerMark> trail, double unit);

class CursorLayer {
public:
    // `canvas_side` is the canvas's shorter side: no drawing of the pointer grows beyond it.
    explicit CursorLayer(const exporting::job::JobStyle::Cursor& style, int canvas_side);

    // Nothing when the style hides the cursor, the frame has none, its scale is not above 0 or a
    // value is not finite; a trail that is not finite is no trail.
    void draw(PlacedImage& target, const exporting::job::JobFrame& frame, const ScreenMapping& mapping);

private:
    exporting::job::JobStyle::Cursor m_style;
    int m_canvas_side;
    PointerImages m_images;
};

} // namespace pellix_bridge::compositor::overlays
