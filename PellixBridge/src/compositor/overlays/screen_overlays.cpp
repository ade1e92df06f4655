/*
 * Applies a frame's overlays to the screen layer in a fixed order, each changing the layer in
 * place. Click rings go down before the masks, so a mask blurs or dims them too, while the loupe
 * and cursor come afterwards and stay unmasked.
 */
#include "compositor/overlays/screen_overlays.hpp"

#include <algorithm>

#include "compositor/overlays/masks.hpp"

namespace pellix_bridge::compositor::overlays {

ScreenOverlays::ScreenOverlays(const exporting::job::JobStyle::Cursor& cursor, int canvas_width, int canvas_height)
    : m_click_effect(cursor.click_effect)
    , m_cursor(cursor, std::min(canvas_width, canvas_height))
{
}

void ScreenOverlays::draw_masks(PlacedImage& layer, const exporting::job::JobFrame& frame, const ScreenMapping& mapping)
{
    for (const exporting::job::JobFrame::Mask& mask : frame.masks) {
        if (!(mask.opacity > 0))
            continue;
        const std::optional<Rect> area = mask_area(mapping, mask.rect, mapping.content);
        if (!area)
            continue;
        const double opacity = std::min(mask.opacity, 1.0);
        // The blur grows with the content, 40 pixels of sigma at a width of 1600; any kind other
        // than "blur" dims.
        if (mask.kind == "blur")
            blur_inside(layer, *area, 0.025 * mapping.content.w, opacity, m_blur);
        else
            dim_outside(layer, *area, opacity);
    }
}

void ScreenOverlays::draw(
    PlacedImage& layer, const exporting::job::JobFrame& frame, const ScreenMapping& mapping, const PlanarImage& source)
{
    if (m_click_effect)
        m_rings.draw(layer, frame.ripples, mapping);
    draw_masks(layer, frame, mapping);
    m_loupe.draw(layer, frame, mapping, source);
    m_cursor.draw(layer, frame, mapping);
}

} // namespace pellix_bridge::compositor::overlays
