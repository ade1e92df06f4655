/*
 * Blends one premultiplied picture into another at a fractional position, and measures how much of
 * a pixel simple shapes cover. Both composite_at and pixels_touched take canvas coordinates,
 * subtract the target's origin and clip to its size, so their callers need not clip. The coverage
 * functions work from the pixel's centre alone. Nothing here keeps state between calls.
 */
#include "compositor/overlays/placement.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::compositor::overlays {
namespace {

// Beyond this an offset is no place on any canvas.
constexpr double farthest = 1 << 20;

// One 8-bit channel times its weight, left undivided so that rounding happens once, after the four
// corners are added. The weights total 65536, so the sum stays within 32 bits.
std::uint32_t weighted(std::uint32_t pixel, std::uint32_t weight, int shift)
{
    return (pixel >> shift & 255) * weight;
}

} // namespace

void composite_at(PlacedImage& target, const Canvas& image, double x, double y, double opacity)
{
    // The negated comparison also turns away a NaN opacity, and the bound on x and y keeps the
    // casts to int below in range.
    if (!(opacity > 0) || image.empty() || !std::isfinite(x) || !std::isfinite(y) || std::abs(x) > farthest
        || std::abs(y) > farthest)
        return;
    const double whole_x = std::floor(x);
    const double whole_y = std::floor(y);
    // Weights out of 256 for the image pixel to the left of (above) each canvas pixel, and for the
    // one under it.
    const auto before_x = static_cast<std::uint32_t>(std::lround((x - whole_x) * 256));
    const auto before_y = static_cast<std::uint32_t>(std::lround((y - whole_y) * 256));
    const std::uint32_t fade = opacity >= 0.999 ? 256 : static_cast<std::uint32_t>(std::lround(opacity * 256));
    // Image column of canvas column X: X − origin (and the one before it).
    const int origin_x = static_cast<int>(whole_x) - target.x;
    const int origin_y = static_cast<int>(whole_y) - target.y;
    // A fractional offset spreads the image over one more column. At x = 10.25 before_x is 64:
    // canvas column 10 takes 192/256 of image column 0, and the extra column takes 64/256 of the
    // last one.
    const int extra_x = before_x > 0 ? 1 : 0;
    const int extra_y = before_y > 0 ? 1 : 0;
    const int left = std::max(0, origin_x);
    const int right = std::min(target.image.width(), origin_x + image.width() + extra_x);
    const int first = std::max(0, origin_y);
    const int last = std::min(target.image.height(), origin_y + image.height() + extra_y);
    // Places outside the image read as transparent, so its border fades out rather than repeating.
    const auto at = [&](int column, int row) -> std::uint32_t {
        if (column < 0 || row < 0 || column >= image.width() || row >= image.height())
            return 0;
        return image.pixel(column, row);
    };
    const std::uint32_t weights[4] = {before_x * before_y, (256 - before_x) * before_y, before_x * (256 - before_y),
        (256 - before_x) * (256 - before_y)};
    for (int row = first; row < last; ++row) {
        std::uint32_t* out = target.image.row(row);
        const int j = row - origin_y;
        for (int column = left; column < right; ++column) {
            const int i = column - origin_x;
            const std::uint32_t corners[4] = {at(i - 1, j - 1), at(i, j - 1), at(i - 1, j), at(i, j)};
            if ((corners[0] | corners[1] | corners[2] | corners[3]) == 0)
                continue;
            std::uint32_t channel[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                for (int c = 0; c < 4; ++c)
                    channel[c] += weighted(corners[k], weights[k], 24 - 8 * c);
            }
            // Out of 65536, then the opacity out of 256: 24 bits to drop.
            std::uint32_t bytes[4];
            for (int c = 0; c < 4; ++c) {
                const std::uint64_t faded = static_cast<std::uint64_t>(channel[c]) * fade;
                bytes[c] = static_cast<std::uint32_t>(std::min<std::uint64_t>(255, (faded + (1U << 23)) >> 24));
            }
            // Premultiplied colour must not exceed its alpha, but each channel was rounded
            // separately, hence the caps.
            const std::uint32_t pixel = pixel_of({bytes[0], std::min(bytes[1], bytes[0]), std::min(bytes[2], bytes[0]),
                std::min(bytes[3], bytes[0])});
            out[column] = over(pixel, out[column]);
        }
    }
}

double disc_coverage(double x, double y, double centre_x, double centre_y, double radius)
{
    const double dx = x + 0.5 - centre_x;
    const double dy = y + 0.5 - centre_y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    return std::clamp(radius - distance + 0.5, 0.0, 1.0);
}

double rounded_rect_coverage(double x, double y, const Rect& rect, double radius)
{
    const double r = std::clamp(radius, 0.0, std::min(rect.w, rect.h) / 2);
    // Signed distance from the pixel's centre to the shape, negative inside.
    const double px = std::abs(x + 0.5 - rect.mid_x()) - (rect.w / 2 - r);
    const double py = std::abs(y + 0.5 - rect.mid_y()) - (rect.h / 2 - r);
    // Only the excess past the straight sides counts towards a corner. For a 20 by 10 rectangle
    // with r = 2, a centre on the right edge at mid height has px = 2 and py = -3, giving distance
    // 0 and coverage 0.5.
    const double ox = std::max(px, 0.0);
    const double oy = std::max(py, 0.0);
    const double outside = std::sqrt(ox * ox + oy * oy);
    const double distance = outside + std::min(std::max(px, py), 0.0) - r;
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

PixelBox pixels_touched(const PlacedImage& target, const Rect& area)
{
    if (area.empty())
        return {};
    // Clamping before the cast keeps a far-off edge from overflowing int. An area wholly right of
    // the picture gets left and right both equal to its width, which counts as empty.
    const auto clamp_to = [](double value, int extent) {
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(extent)));
    };
    return {clamp_to(std::floor(area.x) - target.x, target.image.width()),
        clamp_to(std::floor(area.y) - target.y, target.image.height()),
        clamp_to(std::ceil(area.max_x()) - target.x, target.image.width()),
        clamp_to(std::ceil(area.max_y()) - target.y, target.image.height())};
}

} // namespace pellix_bridge::compositor::overlays
