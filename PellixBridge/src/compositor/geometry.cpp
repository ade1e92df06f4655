/*
 * Works out where everything goes, as pure functions over rectangles in canvas or source pixels. A
 * layout is chosen and placed first; shadows, device frame and inset are then derived from its
 * content rectangle, and the content that is left decides the scale of the visible source window.
 * That scale in turn decides the sharpening. Values that are not finite are mostly replaced by
 * defaults on the way in, because one of them would spread through all later sums.
 */
#include "compositor/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellix_bridge::compositor {
namespace {

double finite_or(std::optional<double> value, double fallback)
{
    return value && std::isfinite(*value) ? *value : fallback;
}

double finite_or(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// Infinite or undefined values count as empty as well, so a rectangle that passes this test can be
// divided by and drawn.
bool Rect::empty() const
{
    return !(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0);
}

// Empty rectangles are not skipped: their position still stretches the result.
Rect united(const Rect& a, const Rect& b)
{
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    return {left, top, std::max(a.max_x(), b.max_x()) - left, std::max(a.max_y(), b.max_y()) - top};
}

// A missing name means overlay, but an unknown one drops the camera and gives the screen layout.
LayoutKind choose_layout(bool camera_visible, std::optional<std::string_view> camera_layout, bool camera_given)
{
    if (!camera_visible || !camera_given)
        return LayoutKind::Screen;
    const std::string_view name = camera_layout.value_or("overlay");
    if (name == "overlay")
        return LayoutKind::Overlay;
    if (name == "split")
        return LayoutKind::Split;
    if (name == "camera")
        return LayoutKind::Camera;
    return LayoutKind::Screen;
}

LayoutPlacement place_layout(LayoutKind kind, const Rect& layout, double radius)
{
    const ContentShape whole{layout, std::max(0.0, finite_or(radius, 0))};
    if (kind == LayoutKind::Camera)
        return {whole, layout};
    if (kind != LayoutKind::Split)
        return {whole, std::nullopt};
    const double gap = 0.02 * layout.w;
    // The screen keeps the layout's shape beside a 3:4 portrait tile; the row fills the width
    // unless it would be taller than the layout.
    const double row = std::min((layout.w - gap) / (layout.w / layout.h + 0.75), layout.h);
    // A 1600 by 900 layout has a gap of 32 and a row about 620 high. The screen is then about 1103
    // wide and the camera about 465, which together with the gap fill the 1600.
    const double screen_width = layout.w * row / layout.h;
    const double camera_width = 0.75 * row;
    // Half of any space left over goes to each side, which centres the row in the layout.
    const double left = layout.x + (layout.w - screen_width - gap - camera_width) * 0.5;
    const double top = layout.y + (layout.h - row) * 0.5;
    return {{{left, top, screen_width, row}, whole.radius}, Rect{left + screen_width + gap, top, camera_width, row}};
}

std::vector<ShadowPlacement> place_shadows(
    const ShadowStyle& style, double pad, bool device_frame, LayoutKind kind, const LayoutPlacement& placement)
{
    // Without padding there is no shadow either, whatever its strength. The negated tests also
    // turn away values that are not numbers.
    if (!(style.shadow > 0) || !(pad > 0))
        return {};
    const Rect& content = placement.content.rect;
    // As y points down, the default of 90 degrees moves the shadow straight down.
    const double theta = finite_or(style.angle_degrees, 90) * std::numbers::pi / 180;
    // Offset and blur grow with the content's width, so a shadow looks alike at any output size. A
    // content 1000 wide with the defaults gets an offset of 7.5 and a sigma of 12.
    const double distance = 0.03 * content.w * finite_or(style.distance, 0.25);
    const double sigma = 0.06 * content.w * finite_or(style.softness, 0.2);
    const double alpha = std::min(style.shadow, 1.0) * 0.55;

    std::vector<Rect> shapes;
    // In the camera layout the content and the camera share one rectangle, and adding both would
    // darken the shadow twice.
    if (kind != LayoutKind::Camera)
        shapes.push_back(content);
    if (placement.camera)
        shapes.push_back(*placement.camera);

    std::vector<ShadowPlacement> shadows;
    for (const Rect& shape : shapes) {
        ShadowPlacement shadow{shape, 0, false, std::cos(theta) * distance, std::sin(theta) * distance,
            std::max(0.0, sigma), alpha};
        const double half_side = std::min(shape.w, shape.h) / 2;
        if (device_frame && shape == content) {
            shadow.squircle = true;
            // The same 0.165 sets the body's corner radius in device_geometry; if one changes
            // without the other, the shadow no longer follows the body.
            shadow.radius = 0.165 * std::min(shape.w, shape.h);
        } else {
            // Limited to half the shorter side, beyond which the corners would overlap.
            shadow.radius = std::min(half_side, placement.content.radius);
        }
        shadows.push_back(shadow);
    }
    return shadows;
}

std::optional<double> inset_fraction(std::optional<double> inset)
{
    if (!inset || !std::isfinite(*inset) || !(*inset > 0))
        return std::nullopt;
    // The limit of 0.2 leaves at least 0.6 of the width and height for the content.
    return std::min(*inset, 0.2);
}

// Takes the same fraction off both axes, so the aspect ratio stays. With k 0.1, a 1000 by 500
// content becomes 800 by 400, and a radius of 60 drops by 50 to 10.
ContentShape inset_content(const ContentShape& content, double k)
{
    const Rect& r = content.rect;
    return {{r.x + r.w * k, r.y + r.h * k, r.w * (1 - 2 * k), r.h * (1 - 2 * k)},
        std::max(0.0, content.radius - 0.5 * r.w * k)};
}

// Uses the content as the device's outer edge and fits a screen of the same aspect ratio inside
// band and bezel. The fit is needed because equal borders change the ratio. A 500 by 1000 content
// has a band of 6 and a bezel of 14, leaving 460 by 960; the height is then cut by 20 at both ends
// to 460 by 920. The content must not be empty, as its sides are used as divisors.
DeviceGeometry device_geometry(const Rect& content)
{
    const double m = std::min(content.w, content.h);
    DeviceGeometry device{content, 0.165 * m, 0.012 * m, 0.028 * m, {}, 0, content.h < content.w};
    const Rect inner = content.inset(device.band + device.bezel);
    const double aspect = content.w / content.h;
    if (aspect < inner.w / inner.h) {
        const double side = (inner.w - aspect * inner.h) / 2;
        device.screen = {inner.x + side, inner.y, inner.w - 2 * side, inner.h};
    } else {
        const double side = (inner.h - inner.w / aspect) / 2;
        device.screen = {inner.x, inner.y + side, inner.w, inner.h - 2 * side};
    }
    // Taking the border's thickness off the radius keeps the screen's corners concentric with the
    // body's.
    device.screen_radius = device.radius - (device.band + device.bezel);
    return device;
}

// Portrait has three buttons on the left and one on the right. Landscape is the same phone turned
// a quarter counterclockwise, so the three move to the bottom edge and the one to the top, with
// distances measured from the left.
std::array<Rect, 4> device_buttons(const DeviceGeometry& device)
{
    const Rect& o = device.outer;
    const double thickness = 1.9 * device.band;
    // This much lies under the body, so 1.5 bands of the 1.9 stick out and no gap shows at the
    // joint.
    const double hidden = 0.4 * device.band;
    if (device.landscape) {
        const double length = o.w;
        return {{
            {o.x + 0.165 * length, o.max_y() - hidden, 0.04 * length, thickness},
            {o.x + 0.255 * length, o.max_y() - hidden, 0.07 * length, thickness},
            {o.x + 0.345 * length, o.max_y() - hidden, 0.07 * length, thickness},
            {o.x + 0.27 * length, o.y - thickness + hidden, 0.13 * length, thickness},
        }};
    }
    const double length = o.h;
    return {{
        {o.x - thickness + hidden, o.y + 0.165 * length, thickness, 0.04 * length},
        {o.x - thickness + hidden, o.y + 0.255 * length, thickness, 0.07 * length},
        {o.x - thickness + hidden, o.y + 0.345 * length, thickness, 0.07 * length},
        {o.max_x() - hidden, o.y + 0.27 * length, thickness, 0.13 * length},
    }};
}

// Sizes follow the screen's shorter side, so the island keeps its proportions in both
// orientations. A shorter side of 460 gives an island about 147 long and 43 thick, set in by about
// 13.
IslandGeometry island_geometry(const DeviceGeometry& device)
{
    const Rect& s = device.screen;
    const double n = std::min(s.w, s.h);
    const double thickness = 0.094 * n;
    IslandGeometry geometry;
    double lens_x = 0;
    double lens_y = 0;
    if (device.landscape) {
        geometry.island = {s.x + 0.028 * n, s.mid_y() - 0.16 * n, thickness, 0.32 * n};
        // The lens sits half a thickness from the island's end, which is the centre of the rounded
        // cap. It is at the top in landscape and at the right in portrait, following the same turn
        // as the buttons.
        lens_x = geometry.island.mid_x();
        lens_y = geometry.island.y + thickness / 2;
    } else {
        geometry.island = {s.mid_x() - 0.16 * n, s.y + 0.028 * n, 0.32 * n, thickness};
        lens_x = geometry.island.max_x() - thickness / 2;
        lens_y = geometry.island.mid_y();
    }
    const double lens = 0.6 * thickness;
    geometry.lens = {lens_x - lens / 2, lens_y - lens / 2, lens, lens};
    return geometry;
}

// The buttons stick out past the body, so a bitmap of the outer rectangle alone would cut them
// off.
Rect device_drawing_rect(const DeviceGeometry& device)
{
    Rect all = device.outer;
    for (const Rect& button : device_buttons(device))
        all = united(all, button);
    return all.grown(2);
}

std::optional<SourceWindow> visible_window(int source_width, int source_height,
    const std::optional<pellix_core::domain::editor::Crop>& crop, double zoom, double focus_x, double focus_y,
    const Rect& content)
{
    if (source_width <= 0 || source_height <= 0 || content.empty())
        return std::nullopt;
    const double ws = source_width;
    const double hs = source_height;
    // The layout was computed from the clamped crop; the raw one could stretch the picture or
    // have no width at all.
    const pellix_core::domain::editor::Crop c = crop.value_or(pellix_core::domain::editor::Crop{}).clamped();
    // A zoom below 1 would ask for a window larger than the crop.
    const double z = std::isfinite(zoom) && zoom >= 1 ? zoom : 1;
    const double fx = finite_or(focus_x, 0.5);
    const double fy = finite_or(focus_y, 0.5);
    const double crop_width = ws * c.w;
    const double crop_height = hs * c.h;
    SourceWindow window;
    window.width = crop_width / z;
    window.height = crop_height / z;
    // The focus is a fraction of the whole source, not of the crop, and the window is then held
    // inside the crop. For an uncropped width of 1920, zoom 2 and focus 0.9, the window is 960
    // wide and would start at 1248, so it is moved back to 960.
    window.left = std::min(ws * c.x + crop_width - window.width, std::max(ws * c.x, ws * fx - window.width / 2));
    window.top = std::min(hs * c.y + crop_height - window.height, std::max(hs * c.y, hs * fy - window.height / 2));
    // Canvas pixels per source pixel: a window 960 wide shown 1440 wide gives 1.5.
    window.scale = content.w / window.width;
    return window;
}

std::optional<Sharpening> sharpening_for(double scale)
{
    if (!(scale > 1.05))
        return std::nullopt;
    // A scale of 2 gives 0.3 and 2. The first value stops growing at a scale of 3, the second at
    // 2.5.
    return Sharpening{std::min((scale - 1) * 0.3, 0.6), std::min(scale, 2.5)};
}

} // namespace pellix_bridge::compositor
