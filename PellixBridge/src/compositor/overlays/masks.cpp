#include "compositor/overlays/masks.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/overlays/placement.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

// The colour of `pixel` times `keep` / 255, as black laid over it at 1 − keep / 255: its alpha
// stays.
std::uint32_t darkened(std::uint32_t pixel, std::uint32_t keep)
{
    const Channels c = channels_of(pixel);
    return pixel_of({c.a, multiply_bytes(c.r, keep), multiply_bytes(c.g, keep), multiply_bytes(c.b, keep)});
}

std::uint32_t amount_of(double fraction)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 256));
}

// Each pixel of `box` mixed towards its replacement (a row of them from `replace`) by the shape's
// coverage times `opacity`. On each row the pixels wholly inside the shape are one run, mixed at
// the full amount together; coverage is worked out only on either side of it.
template<typename Replace>
void mix_in_shape(PlacedImage& target, const PixelBox& box, const Rect& area, double opacity, Replace replace)
{
    const double radius = mask_radius(area);
    // Whole pixels this far inside the shape's straight edges need no coverage computed.
    const Rect core = area.inset(radius + 1);
    const std::uint32_t full = amount_of(opacity);
    for (int row = box.top; row < box.bottom; ++row) {
        std::uint32_t* pixels = target.image.row(row);
        const std::uint32_t* replacement = replace(row) - box.left;
        const double y = row + target.y;
        const bool band = y >= core.y && y + 1 <= core.max_y();
        // Columns whose pixels are wholly inside, on this row.
        const double inner_left = band ? area.x + 1 : core.x;
        const double inner_right = band ? area.max_x() - 1 : core.max_x();
        const bool inner_row = y >= area.y + 1 && y + 1 <= area.max_y() - 1;
        const auto whole = [&](int column) {
            const double x = column + target.x;
            return inner_row && x >= inner_left && x + 1 <= inner_right;
        };
        const auto edge = [&](int column) {
            const std::uint32_t amount = amount_of(rounded_rect_coverage(column + target.x, y, area, radius) * opacity);
            if (amount != 0)
                pixels[column] = mix(pixels[column], replacement[column], amount);
        };
        int first = box.left;
        for (; first < box.right && !whole(first); ++first)
            edge(first);
        int last = box.right;
        for (; last > first && !whole(last - 1); --last)
            edge(last - 1);
        mix_row(pixels + first, replacement + first, full, last - first);
    }
}

} // namespace

std::optional<Rect> mask_area(const ScreenMapping& mapping, const exporting::job::JobStyle::Crop& rect, const Rect& within)
{
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.w) || !std::isfinite(rect.h))
        return std::nullopt;
    const double left = std::max(mapping.x_of(rect.x), within.x);
    const double right = std::min(mapping.x_of(rect.x + rect.w), within.max_x());
    const double top = std::max(mapping.y_of(rect.y), within.y);
    const double bottom = std::min(mapping.y_of(rect.y + rect.h), within.max_y());
    const Rect area{left, top, right - left, bottom - top};
    if (area.empty())
        return std::nullopt;
    return area;
}

double mask_radius(const Rect& area)
{
    return 0.08 * std::min(area.w, area.h);
}

void blur_inside(PlacedImage& target, const Rect& area, double sigma, double opacity, RegionBlur& blur,
    const std::optional<Rect>& shown)
{
    PixelBox box = pixels_touched(target, area);
    if (shown) {
        const PixelBox within = pixels_touched(target, *shown);
        box = {std::max(box.left, within.left), std::max(box.top, within.top), std::min(box.right, within.right),
            std::min(box.bottom, within.bottom)};
    }
    if (box.empty() || !(opacity > 0))
        return;
    blur.blur(target.image, box, sigma);
    // The blur reads its own cells, taken before any pixel of the box changed.
    mix_in_shape(target, box, area, opacity, [&](int row) { return blur.row(row, box.left, box.right); });
}

void dim_outside(PlacedImage& target, const Rect& area, double opacity)
{
    if (!(opacity > 0))
        return;
    const std::uint32_t keep = 255 - static_cast<std::uint32_t>(std::lround(std::min(opacity, 1.0) * 0.55 * 255));
    const PixelBox inside = pixels_touched(target, area);
    for (int row = 0; row < target.image.height(); ++row) {
        std::uint32_t* pixels = target.image.row(row);
        const bool crosses = row >= inside.top && row < inside.bottom;
        for (int column = 0; column < target.image.width(); ++column) {
            if (crosses && column >= inside.left && column < inside.right)
                continue;
            pixels[column] = darkened(pixels[column], keep);
        }
    }
    // Within the shape's box, the undimmed picture shows through the shape.
    for (int row = inside.top; row < inside.bottom; ++row) {
        std::uint32_t* pixels = target.image.row(row);
        for (int column = inside.left; column < inside.right; ++column) {
            const double cover = rounded_rect_coverage(column + target.x, row + target.y, area, mask_radius(area));
            const std::uint32_t dimmed = darkened(pixels[column], keep);
            pixels[column] = mix(dimmed, pixels[column], amount_of(cover));
        }
    }
}

} // namespace pellix_bridge::compositor::overlays
