/*
 * Flattens an export job's layout and style into one SceneStyle by copying values across. Only the
 * canvas sides are bounded on the way; other numbers pass unchecked.
 */
#include "compositor/scene.hpp"

#include <limits>

namespace pellix_bridge::compositor {
namespace {

// Canvas sides beyond int are no canvas at all; the compositor bounds them further.
int side_of(std::int64_t side)
{
    if (side < 0)
        return 0;
    // Compared before the cast, which could otherwise wrap: 3000000000 becomes 2147483647, not a
    // negative side.
    return side > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(side);
}

} // namespace

SceneStyle scene_of(const exporting::job::ExportJob& job)
{
    const exporting::job::JobLayout& layout = job.layout;
    const exporting::job::JobStyle& style = job.style;
    const exporting::job::JobStyle::Background& background = style.background;
    SceneStyle scene;
    scene.width = side_of(layout.width);
    scene.height = side_of(layout.height);
    scene.layout = {layout.x, layout.y, layout.w, layout.h};
    scene.radius = layout.radius;
    scene.pad = layout.pad;
    // Filled by position, so the order must follow the members of BackgroundStyle.
    scene.background = {background.type, background.color, background.from, background.to, background.angle,
        background.path, background.blur};
    scene.shadow = {style.shadow, style.shadow_angle, style.shadow_distance, style.shadow_softness};
    scene.inset = style.inset;
    scene.inset_color = style.inset_color;
    // An absent key and an explicit false become the same here, unlike the inset, which can stay
    // absent.
    scene.device_frame = style.device_frame.value_or(false);
    if (style.crop)
        scene.crop = pellix_core::domain::editor::Crop{style.crop->x, style.crop->y, style.crop->w, style.crop->h};
    // Without a camera style the defaults stand: not visible, no layout. A hidden camera still
    // hands on its layout.
    if (style.camera) {
        scene.camera_visible = style.camera->visible;
        scene.camera_layout = style.camera->layout;
    }
    return scene;
}

} // namespace pellix_bridge::compositor
