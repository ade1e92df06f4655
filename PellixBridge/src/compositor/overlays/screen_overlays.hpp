#pragma once

// What the screen layer carries besides the recording, drawn on it before it is clipped to the
// content shape, in this order: the click rings, the masks, the loupe, the cursor. Every overlay
// is placed through the source-to-canvas mapping, so it follows crop, zoom and focus, and every
// one is clipped with the layer. Built once per export; its caches of drawn shapes live as long.

#include "compositor/canvas.hpp"
#include "compositor/overlays/click_rings.hpp"
#include "compositor/overlays/cursor_layer.hpp"
#include "compositor/overlays/loupe.hpp"
#include "compositor/overlays/region_blur.hpp"
#include "compositor/overlays/screen_mapping.hpp"
#include "compositor/planar_image.hpp"
#include "export/job/export_job.hpp"

namespace pellix_bridge::compositor::overlays {

class ScreenOverlays {
public:
    ScreenOverlays(const exporting::job::JobStyle::Cursor& cursor, int canvas_width, int canvas_height);

    // On `layer`, the screen layer of `frame` scaled from `source` as `mapping` says.
    void draw(PlacedImage& layer, const exporting::job::JobFrame& frame, const ScreenMapping& mapping,
        const PlanarImage& source);

private:
    void draw_masks(PlacedImage& layer, const exporting::job::JobFrame& frame, const ScreenMapping& mapping);

    bool m_click_effect;
    ClickRings m_rings;
    RegionBlur m_blur;
    Loupe m_loupe;
    CursorLayer m_cursor;
};

} // namespace pellix_bridge::compositor::overlays
