#include "compositor/overlays/loupe.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "compositor/blur.hpp"
#include "compositor/overlays/masks.hpp"
#include "compositor/overlays/placement.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

constexpr std::size_t most_shadows = 64;

// The source span [from, from + length) the lens may read along one axis: its own within the crop
// [low, high), or the crop's nearest pixel where it lies wholly outside.
std::pair<double, double> readable(double from, double length, double low, double high)
{
    const double first = std::max(from, low);
    const double last = std::min(from + length, high);
    if (last - first >= 1)
        return {first, last - first};
    if (from >= high)
        return {high - 1, 1};
    if (from + length <= low)
        return {low, 1};
    return {first, std::max(last - first, 0.0)};
}

// The shadow laid at a whole-pixel place (it is soft, a fraction of a pixel shows nowhere),
// leaving out what the rim will cover.
void lay_shadow(PlacedImage& target, const Canvas& shadow, int left, int top, double centre_x, double centre_y,
    double covered)
{
    // Shadow columns that land on the target.
    const int first = std::clamp(target.x - left, 0, shadow.width());
    const int last = std::clamp(target.x + target.image.width() - left, first, shadow.width());
    for (int j = 0; j < shadow.height(); ++j) {
        const int row = top + j - target.y;
        if (row < 0 || row >= target.image.height())
            continue;
        const double dy = std::abs(row + target.y + 0.5 - centre_y) + 0.5;
        const double half = dy < covered ? std::sqrt(covered * covered - dy * dy) - 1 : -1;
        // The columns under the rim: one run about the centre.
        const auto under_rim = [&](int i) { return std::abs(left + i + 0.5 - centre_x) < half; };
        int skip_from = last;
        int skip_to = last;
        if (half > 0) {
            skip_from = std::clamp(static_cast<int>(std::floor(centre_x - half - left)), first, last);
            while (skip_from > first && under_rim(skip_from - 1))
                --skip_from;
            while (skip_from < last && !under_rim(skip_from))
                ++skip_from;
            skip_to = std::clamp(static_cast<int>(std::ceil(centre_x + half - left)), skip_from, last);
            while (skip_to > skip_from && !under_rim(skip_to - 1))
                --skip_to;
            while (skip_to < last && under_rim(skip_to))
                ++skip_to;
        }
        std::uint32_t* out = target.image.row(row) + (left - target.x);
        const std::uint32_t* in = shadow.row(j);
        over_row(out + first, in + first, skip_from - first);
        over_row(out + skip_to, in + skip_to, last - skip_to);
    }
}

bool overlaps(const Rect& a, const Rect& b)
{
    return a.x < b.max_x() && b.x < a.max_x() && a.y < b.max_y() && b.y < a.max_y();
}

double border_of(double radius)
{
    return std::max(0.04 * radius, 2.0);
}

// Rim and lens in one pass over the rim's disc: the white rim of radius ρ + β, then the lens
// inside radius ρ. Coverage is worked out only near the two edges; within, the lens is copied.
void lay_lens(PlacedImage& target, const PlacedImage& lens, double centre_x, double centre_y, double radius)
{
    const double rim = radius + border_of(radius);
    const PixelBox box = pixels_touched(target, {centre_x - rim, centre_y - rim, 2 * rim, 2 * rim});
    const std::uint32_t white = 0xffffffffU;
    for (int row = box.top; row < box.bottom; ++row) {
        std::uint32_t* out = target.image.row(row);
        const int y = row + target.y;
        const double dy = std::abs(y + 0.5 - centre_y);
        // Columns whose pixel centres lie within the rim's reach (coverage above 0), a pixel wider.
        const double reach = rim + 0.5;
        if (dy >= reach)
            continue;
        const double span = std::sqrt(reach * reach - dy * dy) + 1;
        const int from = std::clamp(static_cast<int>(std::floor(centre_x - span)) - target.x, box.left, box.right);
        const int to = std::clamp(static_cast<int>(std::ceil(centre_x + span)) - target.x, from, box.right);
        // Columns of this row whose pixels lie wholly inside the lens's circle.
        const double far = dy + 0.5;
        const double half = far < radius - 1 ? std::sqrt((radius - 1) * (radius - 1) - far * far) - 1 : -1;
        const int j = y - lens.y;
        const bool lens_row = j >= 0 && j < lens.image.height();
        // The lens's columns on this row, as target columns.
        const int lens_from = lens.x - target.x;
        const int lens_to = lens_from + lens.image.width();
        const int inner_from = std::max({static_cast<int>(std::ceil(centre_x - half)) - target.x, lens_from, from});
        const int inner_to = std::min({static_cast<int>(std::floor(centre_x + half)) - target.x, lens_to, to});
        const bool inner = lens_row && inner_from < inner_to;
        const auto edge = [&](int column) {
            const int x = column + target.x;
            const double rim_cover = disc_coverage(x, y, centre_x, centre_y, rim);
            if (rim_cover <= 0)
                return;
            out[column] = over(scaled(white, static_cast<std::uint32_t>(std::lround(rim_cover * 255))), out[column]);
            const double lens_cover = disc_coverage(x, y, centre_x, centre_y, radius);
            const int i = x - lens.x;
            if (lens_cover <= 0 || !lens_row || i < 0 || i >= lens.image.width())
                return;
            out[column] = mix(out[column], lens.image.pixel(i, j), static_cast<std::uint32_t>(std::lround(lens_cover * 256)));
        };
        if (!inner) {
            for (int column = from; column < to; ++column)
                edge(column);
            continue;
        }
        for (int column = from; column < inner_from; ++column)
            edge(column);
        std::copy_n(lens.image.row(j) + (inner_from - lens_from), inner_to - inner_from, out + inner_from);
        for (int column = inner_to; column < to; ++column)
            edge(column);
    }
}

} // namespace

std::optional<double> loupe_strength(std::optional<double> magnification)
{
    if (!magnification || !std::isfinite(*magnification))
        return std::nullopt;
    const double strength = (*magnification - 1) / 0.4;
    if (!(strength > 0.01))
        return std::nullopt;
    return std::min(strength, 1.0);
}

const Canvas* Loupe::shadow_of(long quarters)
{
    if (auto cached = m_shadows.find(quarters); cached != m_shadows.end())
        return &cached->second;
    const double radius = quarters / 4.0;
    const double outer = radius + border_of(radius);
    const double sigma = 0.08 * radius;
    const double half = std::ceil(outer + 3 * sigma) + 2;
    std::optional<PlacedImage> drawn = draw_bitmap({0, 0, 2 * half, 2 * half}, [&](cairo_t* context) {
        cairo_arc(context, half, half, outer, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(context, 0, 0, 0, 0.35);
        cairo_fill(context);
    });
    if (!drawn)
        return nullptr;
    gaussian_blur(drawn->image, sigma, BlurEdge::Transparent);
    if (m_shadows.size() >= most_shadows)
        m_shadows.clear();
    return &m_shadows.emplace(quarters, std::move(drawn->image)).first->second;
}

void Loupe::draw(PlacedImage& target, const exporting::job::JobFrame& frame, const ScreenMapping& mapping,
    const PlanarImage& source)
{
    const std::optional<double> strength = loupe_strength(frame.loupe);
    if (!strength || !frame.loupe_x || !frame.loupe_y || !std::isfinite(*frame.loupe_x) || !std::isfinite(*frame.loupe_y))
        return;
    const double magnification = *frame.loupe;
    const Rect& content = mapping.content;
    const double radius = std::min(content.w, content.h) * 0.2 * *strength;
    const double centre_x = mapping.x_of(*frame.loupe_x);
    const double centre_y = mapping.y_of(*frame.loupe_y);
    const Rect square{centre_x - radius, centre_y - radius, 2 * radius, 2 * radius};
    const long quarters = std::lround(radius * 4);
    // Off the layer, nothing of it would show.
    if (quarters <= 0 || pixels_touched(target, square.grown(border_of(radius) + radius)).empty())
        return;
    const double lens_scale = mapping.scale() * magnification;
    const double point_x = mapping.source_width * *frame.loupe_x;
    const double point_y = mapping.source_height * *frame.loupe_y;
    const auto lens_x = [&](double source_x) { return centre_x + (source_x - point_x) * lens_scale; };
    const auto lens_y = [&](double source_y) { return centre_y + (source_y - point_y) * lens_scale; };

    // The blur masks as they fall on the magnified frame: the same shapes, the blur as wide as it
    // looks there, over all of the crop they cover (the lens may reach past the visible window).
    struct LensMask {
        Rect area;
        double opacity;
    };
    std::vector<LensMask> masks;
    const double sigma = 0.025 * content.w * magnification;
    const Rect& crop = mapping.crop;
    for (const exporting::job::JobFrame::Mask& mask : frame.masks) {
        if (mask.kind != "blur" || !(mask.opacity > 0))
            continue;
        const Rect r{mask.rect.x * mapping.source_width, mask.rect.y * mapping.source_height,
            mask.rect.w * mapping.source_width, mask.rect.h * mapping.source_height};
        const double left = std::max(r.x, crop.x);
        const double top = std::max(r.y, crop.y);
        const double right = std::min(r.max_x(), crop.max_x());
        const double bottom = std::min(r.max_y(), crop.max_y());
        const Rect area{lens_x(left), lens_y(top), (right - left) * lens_scale, (bottom - top) * lens_scale};
        if (!area.empty() && overlaps(area, square))
            masks.push_back({area, std::min(mask.opacity, 1.0)});
    }
    // With a blur in the lens, the picture reaches a sigma past the lens, so the blur near its rim
    // mostly sees what is really there; beyond, the picture's edge repeats, which blurs as well.
    const double margin = masks.empty() ? 0 : std::min(std::ceil(sigma), std::ceil(radius) + 8);
    const double reach = radius + margin;
    const SourceWindow window{point_x - reach / lens_scale, point_y - reach / lens_scale, 2 * reach / lens_scale,
        2 * reach / lens_scale, lens_scale};
    const auto [read_x, read_width] = readable(window.left, window.width, crop.x, crop.max_x());
    const auto [read_y, read_height] = readable(window.top, window.height, crop.y, crop.max_y());
    PlacedImage* lens = m_scaler.scale(
        source, window, square.grown(margin), sharpening_for(lens_scale), Rect{read_x, read_y, read_width, read_height});
    if (lens == nullptr)
        return;
    // Blurred where the lens shows, from the picture around it.
    for (const LensMask& mask : masks)
        blur_inside(*lens, mask.area, sigma, mask.opacity, m_blur, square);

    if (const Canvas* shadow = shadow_of(quarters)) {
        const double half = shadow->width() / 2.0;
        lay_shadow(target, *shadow, static_cast<int>(std::lround(centre_x - half)),
            static_cast<int>(std::lround(centre_y + 0.04 * radius - half)), centre_x, centre_y,
            radius + border_of(radius) - 1);
    }
    lay_lens(target, *lens, centre_x, centre_y, radius);
}

} // namespace pellix_bridge::compositor::overlays
