/*
 * Draws the pointer of one frame by blending a single image at one or more marks. The draw call
 * first turns away unusable values, then settles the size of a unit in pixels, maps the pointer
 * and trail to canvas points, and blends the same image at each mark.
 */
#include "compositor/overlays/cursor_layer.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/overlays/placement.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

// An absent or unknown look gives none, and the caller then draws the image for the cursor's own
// kind.
std::optional<DiscLook> disc_look(const std::optional<std::string>& look)
{
    if (look == "dot")
        return DiscLook::Dot;
    if (look == "outline")
        return DiscLook::Outline;
    return std::nullopt;
}

bool finite(const exporting::job::JobFrame::Cursor& cursor)
{
    return std::isfinite(cursor.x) && std::isfinite(cursor.y) && std::isfinite(cursor.scale)
        && std::isfinite(cursor.opacity);
}

} // namespace

std::vector<PointerMark> pointer_marks(const PointerMark& pointer, std::optional<PointerMark> trail, double unit)
{
    std::vector<PointerMark> marks;
    if (trail && std::hypot(trail->x - pointer.x, trail->y - pointer.y) > 6 * unit) {
        // With the trail 100 pixels away and a pointer opacity of 1, the first ghost lies 80
        // pixels out at 0.07 and the last 20 pixels out at 0.28.
        for (const double f : {0.8, 0.6, 0.4, 0.2})
            marks.push_back({pointer.x + f * (trail->x - pointer.x), pointer.y + f * (trail->y - pointer.y),
                0.35 * pointer.opacity * (1 - f)});
    }
    marks.push_back(pointer);
    return marks;
}

CursorLayer::CursorLayer(const exporting::job::JobStyle::Cursor& style, int canvas_side)
    : m_style(style)
    , m_canvas_side(canvas_side)
{
}

void CursorLayer::draw(PlacedImage& target, const exporting::job::JobFrame& frame, const ScreenMapping& mapping)
{
    if (!m_style.visible || !frame.cursor || !finite(*frame.cursor) || !std::isfinite(m_style.size))
        return;
    const exporting::job::JobFrame::Cursor& cursor = *frame.cursor;
    double unit = cursor.scale * 2 * mapping.scale() * m_style.size;
    // Written as a negation so that NaN is turned away too.
    if (!(unit > 0) || !std::isfinite(unit))
        return;
    const std::optional<DiscLook> look = disc_look(m_style.look);
    const std::optional<double> extent
        = look ? std::optional<double>(2 * disc_extent(*look)) : m_images.cursor_extent(cursor.kind);
    if (!extent || !(*extent > 0))
        return;
    // A side of 1080 and an extent of 40 cap the unit at 27; image size and ghost spacing both use
    // the capped value.
    unit = std::min(unit, m_canvas_side / *extent);

    const PointerMark pointer{mapping.x_of(cursor.x), mapping.y_of(cursor.y), std::clamp(cursor.opacity, 0.0, 1.0)};
    std::optional<PointerMark> trail;
    // An unset motion blur counts as on. The trail's opacity of 0 is never read.
    if (m_style.motion_blur.value_or(true) && frame.trail && std::isfinite(frame.trail->x)
        && std::isfinite(frame.trail->y))
        trail = PointerMark{mapping.x_of(frame.trail->x), mapping.y_of(frame.trail->y), 0};
    const PointerImage* image = look ? m_images.disc(*look, unit) : m_images.cursor(cursor.kind, unit);
    if (image == nullptr)
        return;
    for (const PointerMark& mark : pointer_marks(pointer, trail, unit))
        composite_at(target, image->image, mark.x - image->point_x, mark.y - image->point_y, mark.opacity);
}

} // namespace pellix_bridge::compositor::overlays
