#include "compositor/camera/camera_layer.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/blur.hpp"
#include "compositor/screen_scaler.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor::camera {
namespace {

using Lanes = float __attribute__((vector_size(16)));
using UnalignedLanes = float __attribute__((vector_size(16), aligned(4)));

constexpr std::size_t bubble_cache_size = 8;
constexpr double largest_side = 16384;

Lanes load(const float* pixel)
{
    return *reinterpret_cast<const UnalignedLanes*>(pixel);
}

// Whole source pixels a resampling along one axis reads: the window with the filter's reach.
struct Reach {
    int first = 0;
    int count = 0;
};

Reach reach_of(double start, double length, double step, int limit)
{
    const int margin = static_cast<int>(std::ceil(3 * std::max(1.0, step))) + 2;
    const int first = std::clamp(static_cast<int>(std::floor(start)) - margin, 0, limit);
    const int last = std::clamp(static_cast<int>(std::ceil(start + length)) + margin, 0, limit);
    return {first, last - first};
}

std::uint32_t pixel_from(const float* value)
{
    const float alpha = std::clamp(value[3], 0.0F, 1.0F);
    const auto byte = [alpha](float channel) {
        return static_cast<std::uint32_t>(std::clamp(channel, 0.0F, alpha) * 255 + 0.5F);
    };
    return static_cast<std::uint32_t>(alpha * 255 + 0.5F) << 24 | byte(value[0]) << 16 | byte(value[1]) << 8
        | byte(value[2]);
}

void pack(const CameraRegion& region, Canvas& result)
{
    result.reshape(region.width, region.height);
    for (int y = 0; y < region.height; ++y) {
        std::uint32_t* out = result.row(y);
        for (int x = 0; x < region.width; ++x)
            out[x] = pixel_from(region.at(x, y));
    }
}

// The region resampled onto whole canvas pixels [left, left + width) × [top, top + height), the
// window (region pixels) filling the canvas rectangle `target`.
void resample(const CameraRegion& region, const Rect& window, const Rect& target, int left, int top, int width,
    int height, std::vector<float>& across, CameraRegion& result)
{
    const double step_x = window.w / target.w;
    const double step_y = window.h / target.h;
    const FilterBank xs(width, window.x + (left + 0.5 - target.x) * step_x - 0.5, step_x, 0, region.width - 1);
    const FilterBank ys(height, window.y + (top + 0.5 - target.y) * step_y - 0.5, step_y, 0, region.height - 1);
    across.resize(static_cast<std::size_t>(width) * region.height * 4);
    for (int y = 0; y < region.height; ++y) {
        float* out = across.data() + static_cast<std::size_t>(y) * width * 4;
        for (int k = 0; k < width; ++k) {
            const float* weights = xs.weights(k);
            Lanes sum{};
            for (int t = 0; t < xs.taps(); ++t) {
                if (weights[t] == 0)
                    continue;
                const int x = std::clamp(xs.start(k) + t, 0, region.width - 1);
                sum += weights[t] * load(region.at(x, y));
            }
            *reinterpret_cast<UnalignedLanes*>(out + static_cast<std::size_t>(k) * 4) = sum;
        }
    }
    result.width = width;
    result.height = height;
    result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<Lanes> row(static_cast<std::size_t>(width));
    for (int k = 0; k < height; ++k) {
        std::fill(row.begin(), row.end(), Lanes{});
        const float* weights = ys.weights(k);
        for (int t = 0; t < ys.taps(); ++t) {
            if (weights[t] == 0)
                continue;
            const int y = std::clamp(ys.start(k) + t, 0, region.height - 1);
            const float* in = across.data() + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x)
                row[static_cast<std::size_t>(x)] += weights[t] * load(in + static_cast<std::size_t>(x) * 4);
        }
        for (int x = 0; x < width; ++x)
            *reinterpret_cast<UnalignedLanes*>(result.at(x, k)) = row[static_cast<std::size_t>(x)];
    }
}

std::optional<PlacedImage> blurred_shape(const Rect& shape, double radius, const Color& color, double sigma)
{
    std::optional<PlacedImage> image = draw_bitmap(shape.grown(std::ceil(3 * sigma) + 2), [&](cairo_t* context) {
        add_rounded_rect_path(context, shape, radius);
        set_source(context, color);
        cairo_fill(context);
    });
    if (image)
        gaussian_blur(image->image, sigma, BlurEdge::Transparent);
    return image;
}

// `top` over `bottom` in one picture covering both.
std::optional<PlacedImage> stacked(const std::optional<PlacedImage>& bottom, const std::optional<PlacedImage>& top)
{
    if (!bottom || !top)
        return bottom ? bottom : top;
    const int left = std::min(bottom->x, top->x);
    const int upper = std::min(bottom->y, top->y);
    const int right = std::max(bottom->x + bottom->image.width(), top->x + top->image.width());
    const int lower = std::max(bottom->y + bottom->image.height(), top->y + top->image.height());
    PlacedImage both{Canvas(right - left, lower - upper), left, upper};
    Canvas& canvas = both.image;
    composite_over(canvas, {bottom->image, bottom->x - left, bottom->y - upper});
    composite_over(canvas, {top->image, top->x - left, top->y - upper});
    return both;
}

// Drawn at the origin, moved by whole pixels without copying it.
void composite_moved(Canvas& canvas, const PlacedImage& placed, int dx, int dy)
{
    const int left = std::max(0, placed.x + dx);
    const int right = std::min(canvas.width(), placed.x + dx + placed.image.width());
    const int first = std::max(0, placed.y + dy);
    const int last = std::min(canvas.height(), placed.y + dy + placed.image.height());
    for (int y = first; y < last; ++y) {
        std::uint32_t* out = canvas.row(y);
        const std::uint32_t* in = placed.image.row(y - placed.y - dy) - placed.x - dx;
        for (int x = left; x < right; ++x)
            out[x] = over(in[x], out[x]);
    }
}

} // namespace

PlacedImage* camera_picture(const PlanarImage& picture, const Rect& window, bool mirror, const Rect& target,
    const CameraGrades& grades, CameraScratch& scratch)
{
    if (picture.width <= 0 || picture.height <= 0 || window.empty() || target.empty())
        return nullptr;
    const double left = std::floor(target.x);
    const double top = std::floor(target.y);
    const double width = std::ceil(target.max_x()) - left;
    const double height = std::ceil(target.max_y()) - top;
    if (!(width >= 1 && height >= 1 && width <= largest_side && height <= largest_side) || std::abs(left) > largest_side
        || std::abs(top) > largest_side)
        return nullptr;
    // The window in the picture as stored.
    const double stored_x = mirror ? picture.width - window.max_x() : window.x;
    const Reach across = reach_of(stored_x, window.w, window.w / target.w, picture.width);
    const Reach down = reach_of(window.y, window.h, window.h / target.h, picture.height);
    if (across.count <= 0 || down.count <= 0)
        return nullptr;
    CameraRegion& region = scratch.region;
    read_camera_region(picture, across.first, down.first, across.count, down.count, region);
    double region_x = stored_x - across.first;
    if (mirror) {
        mirror_region(region);
        region_x = region.width - (region_x + window.w);
    }
    const Rect in_region{region_x, window.y - down.first, window.w, window.h};
    CameraRegion& shown = scratch.shown;
    resample(region, in_region, target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
        static_cast<int>(height), scratch.across, shown);
    // Graded as shown: the colour matrix is the same before or after resampling, and the shown
    // pixels are far fewer than the camera's (a bubble shows a 270-pixel square of a 720-pixel
    // crop at 1080p).
    grade_camera(shown, grades);
    pack(shown, scratch.picture.image);
    scratch.picture.x = static_cast<int>(left);
    scratch.picture.y = static_cast<int>(top);
    return &scratch.picture;
}

BubbleShapes bubble_shapes(double diameter, double corner_fraction)
{
    const Rect square{0, 0, diameter, diameter};
    const double radius = diameter * corner_fraction;
    const double rim = std::max(0.01 * diameter, 1.0);
    BubbleShapes shapes;
    shapes.mask = rounded_rect_image({1, 1, 1, 1}, square, radius);
    const std::optional<PlacedImage> shadow
        = blurred_shape({0, 0.03 * diameter, diameter, diameter}, radius, {0, 0, 0, 0.35}, 0.06 * diameter);
    const std::optional<PlacedImage> ring = rounded_rect_image({1, 1, 1, 0.35}, square.grown(rim), rim + radius);
    shapes.under = stacked(shadow, ring);
    return shapes;
}

void clip_to_mask(PlacedImage& picture, const PlacedImage& mask)
{
    for (int y = 0; y < picture.image.height(); ++y) {
        std::uint32_t* out = picture.image.row(y);
        const int mask_y = y + picture.y - mask.y;
        const bool row_inside = mask_y >= 0 && mask_y < mask.image.height();
        for (int x = 0; x < picture.image.width(); ++x) {
            const int mask_x = x + picture.x - mask.x;
            const bool inside = row_inside && mask_x >= 0 && mask_x < mask.image.width();
            out[x] = inside ? scaled(out[x], mask.image.pixel(mask_x, mask_y) >> 24) : 0;
        }
    }
}

const BubbleShapes& CameraLayer::shapes_for(double diameter, double corner_fraction)
{
    const std::pair key{diameter, corner_fraction};
    auto found = m_bubbles.find(key);
    if (found != m_bubbles.end())
        return found->second;
    if (m_bubbles.size() >= bubble_cache_size)
        m_bubbles.clear();
    return m_bubbles.emplace(key, bubble_shapes(diameter, corner_fraction)).first->second;
}

const PlacedImage* CameraLayer::tile_mask(const Rect& tile, double radius)
{
    if (!m_tile || m_tile->tile != tile || m_tile->radius != radius)
        m_tile = TileMask{tile, radius, rounded_rect_image({1, 1, 1, 1}, tile, radius)};
    return m_tile->mask ? &*m_tile->mask : nullptr;
}

void CameraLayer::draw_tile(Canvas& canvas, const PlanarImage& picture, const exporting::job::JobStyle::Camera& style,
    const exporting::job::JobFrame& frame, const Rect& tile, double radius)
{
    const double face_x = face_value(frame.face_x);
    const Rect window = cover_window(
        picture.width, picture.height, tile, style.mirror ? 1 - face_x : face_x, face_value(frame.face_y));
    PlacedImage* layer = camera_picture(picture, window, style.mirror, tile, grades_of(&style), m_scratch);
    const PlacedImage* mask = tile_mask(tile, radius);
    if (layer == nullptr || mask == nullptr)
        return;
    clip_to_mask(*layer, *mask);
    composite_over(canvas, *layer);
}

void CameraLayer::draw_bubble(Canvas& canvas, const PlanarImage& picture,
    const exporting::job::JobStyle::Camera& style, const exporting::job::JobFrame& frame, double pad)
{
    const std::optional<BubblePlacement> bubble
        = place_bubble(canvas.width(), canvas.height(), pad, style, frame.camera_scale, frame.camera_flip);
    if (!bubble || !(bubble->square.w <= largest_side))
        return;
    // On whole pixels, so that the shapes drawn once for this diameter fit every frame.
    const int x = static_cast<int>(std::lround(bubble->square.x));
    const int y = static_cast<int>(std::lround(bubble->square.y));
    const double diameter = bubble->square.w;
    const BubbleShapes& shapes = shapes_for(diameter, bubble->corner_fraction);
    if (!shapes.mask)
        return;
    const Rect crop = face_square(picture.width, picture.height, face_value(frame.face_x), face_value(frame.face_y));
    // The crop is taken around the face in the stored picture, then shown mirrored.
    const Rect shown = style.mirror ? Rect{picture.width - crop.max_x(), crop.y, crop.w, crop.h} : crop;
    PlacedImage* layer
        = camera_picture(picture, shown, style.mirror, {0, 0, diameter, diameter}, grades_of(&style), m_scratch);
    if (layer == nullptr)
        return;
    clip_to_mask(*layer, *shapes.mask);
    if (shapes.under)
        composite_moved(canvas, *shapes.under, x, y);
    composite_moved(canvas, *layer, x, y);
}

} // namespace pellix_bridge::compositor::camera
