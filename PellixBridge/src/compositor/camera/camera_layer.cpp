#include "compositor/camera/camera_layer.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/blur.hpp"
#include "compositor/pixel_rows.hpp"
#include "compositor/screen_scaler.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor::camera {
namespace {

using Lanes = float __attribute__((vector_size(16)));
using UnalignedLanes = float __attribute__((vector_size(16), aligned(4)));

constexpr std::size_t bubble_cache_size = 8;
constexpr double largest_side = 16384;
constexpr double reduce_from = 1.5;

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

// Whole 2 × 2 blocks from an even place, within the picture.
Reach even_reach(Reach reach, int limit)
{
    const int first = reach.first - reach.first % 2;
    const int last = std::min(reach.first + reach.count + 1, limit);
    return {first, (last - first) / 2 * 2};
}

using Whole = std::int32_t __attribute__((vector_size(16)));

// Colour held within 0 and alpha, alpha within 0 and 1, each times 255 and rounded.
std::uint32_t pixel_from(const float* value)
{
    const Lanes held = held_premultiplied(load(value));
    const Whole bytes = __builtin_convertvector(held * 255 + 0.5F, Whole);
    return static_cast<std::uint32_t>(bytes[3]) << 24 | static_cast<std::uint32_t>(bytes[0]) << 16
        | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]);
}

// Answers whether every pixel came out opaque.
bool pack(const CameraRegion& region, Canvas& result)
{
    result.reshape(region.width, region.height);
    std::uint32_t alphas = 0xff000000U;
    for (int y = 0; y < region.height; ++y) {
        std::uint32_t* out = result.row(y);
        for (int x = 0; x < region.width; ++x) {
            out[x] = pixel_from(region.at(x, y));
            alphas &= out[x];
        }
    }
    return (alphas >> 24) == 255;
}

// Taps of `bank` that weigh anything: those after are padding.
int weighted_taps(const FilterBank& bank)
{
    int used = 0;
    for (int k = 0; k < bank.count(); ++k)
        for (int t = bank.taps() - 1; t >= used; --t)
            if (bank.weights(k)[t] != 0) {
                used = t + 1;
                break;
            }
    return used;
}

// Row y of `region` filtered across into `width` pixels at `out`. Taps add in their order, a
// weightless one adding nothing, so every output is the same sum however it is reached.
PELLIX_COMPOSITOR_CLONES void filter_across(
    const CameraRegion& region, const FilterBank& xs, int taps, int y, int width, float* out)
{
    for (int k = 0; k < width; ++k) {
        const float* weights = xs.weights(k);
        const int start = xs.start(k);
        Lanes sum{};
        if (start >= 0 && start + taps <= region.width) {
            const float* in = region.at(start, y);
            for (int t = 0; t < taps; ++t)
                sum += weights[t] * load(in + static_cast<std::ptrdiff_t>(t) * 4);
        } else {
            for (int t = 0; t < taps; ++t)
                sum += weights[t] * load(region.at(std::clamp(start + t, 0, region.width - 1), y));
        }
        *reinterpret_cast<UnalignedLanes*>(out + static_cast<std::size_t>(k) * 4) = sum;
    }
}

// `count` floats of `out` plus `weight` times those of `in`, or set to that when `first`.
PELLIX_COMPOSITOR_CLONES void add_down(float* out, const float* in, float weight, std::size_t count, bool first)
{
    if (first) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = 0.0F + weight * in[i];
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] += weight * in[i];
}

// The region resampled onto whole canvas pixels [left, left + width) × [top, top + height), the
// window (region pixels) filling the canvas rectangle `target`.
void resample(const CameraRegion& region, const Rect& window, const Rect& target, int left, int top, int width,
    int height, std::optional<FilterBank>& kept_xs, std::optional<FilterBank>& kept_ys, std::vector<float>& across,
    CameraRegion& result)
{
    const double step_x = window.w / target.w;
    const double step_y = window.h / target.h;
    const FilterBank& xs = reused_bank(
        kept_xs, width, window.x + (left + 0.5 - target.x) * step_x - 0.5, step_x, 0, region.width - 1);
    const FilterBank& ys = reused_bank(
        kept_ys, height, window.y + (top + 0.5 - target.y) * step_y - 0.5, step_y, 0, region.height - 1);
    const std::size_t row_floats = static_cast<std::size_t>(width) * 4;
    across.resize(row_floats * region.height);
    const int taps_x = weighted_taps(xs);
    for (int y = 0; y < region.height; ++y)
        filter_across(region, xs, taps_x, y, width, across.data() + static_cast<std::size_t>(y) * row_floats);
    result.width = width;
    result.height = height;
    result.pixels.resize(row_floats * height);
    for (int k = 0; k < height; ++k) {
        float* out = result.at(0, k);
        const float* weights = ys.weights(k);
        bool first = true;
        for (int t = 0; t < ys.taps(); ++t) {
            if (weights[t] == 0)
                continue;
            const int y = std::clamp(ys.start(k) + t, 0, region.height - 1);
            add_down(out, across.data() + static_cast<std::size_t>(y) * row_floats, weights[t], row_floats, first);
            first = false;
        }
        if (first)
            std::fill(out, out + row_floats, 0.0F);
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

// Drawn at the origin, moved by whole pixels without copying it; columns within `hidden` (per
// canvas row, when given) are left out, as something opaque will cover them.
void composite_moved(
    Canvas& canvas, const PlacedImage& placed, int dx, int dy, const std::vector<Span>* hidden = nullptr)
{
    const int left = std::max(0, placed.x + dx);
    const int right = std::min(canvas.width(), placed.x + dx + placed.image.width());
    const int first = std::max(0, placed.y + dy);
    const int last = std::min(canvas.height(), placed.y + dy + placed.image.height());
    for (int y = first; y < last; ++y) {
        std::uint32_t* out = canvas.row(y);
        const std::uint32_t* in = placed.image.row(y - placed.y - dy) - placed.x - dx;
        const Span skip = hidden != nullptr ? (*hidden)[static_cast<std::size_t>(y)] : Span{};
        if (skip.begin >= skip.end) {
            over_row(out + left, in + left, right - left);
            continue;
        }
        const int begin = std::clamp(skip.begin, left, right);
        const int end = std::clamp(skip.end, begin, right);
        over_row(out + left, in + left, begin - left);
        over_row(out + end, in + end, right - end);
    }
}

// The columns of each row of `mask` where it is wholly opaque (one run: the shape is convex).
std::vector<Span> opaque_runs(const Canvas& mask)
{
    std::vector<Span> runs(static_cast<std::size_t>(mask.height()));
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint32_t* row = mask.row(y);
        int begin = 0;
        while (begin < mask.width() && (row[begin] >> 24) != 255)
            ++begin;
        int end = begin;
        while (end < mask.width() && (row[end] >> 24) == 255)
            ++end;
        runs[static_cast<std::size_t>(y)] = {begin, end};
    }
    return runs;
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
    Reach across = reach_of(stored_x, window.w, window.w / target.w, picture.width);
    Reach down = reach_of(window.y, window.h, window.h / target.h, picture.height);
    // Shown at two thirds of its size or less, the window is read at half its size first: the
    // resampling then reads a quarter of the pixels through half the taps, and the picture loses
    // nothing the bubble could show.
    const bool halved = window.w >= reduce_from * target.w && window.h >= reduce_from * target.h;
    if (halved) {
        across = even_reach(across, picture.width);
        down = even_reach(down, picture.height);
    }
    if (across.count <= 0 || down.count <= 0)
        return nullptr;
    CameraRegion& region = scratch.region;
    const double factor = halved ? 0.5 : 1;
    if (halved)
        read_halved_camera_region(picture, across.first, down.first, across.count, down.count, region, mirror);
    else
        read_camera_region(picture, across.first, down.first, across.count, down.count, region);
    double region_x = (stored_x - across.first) * factor;
    if (mirror) {
        if (!halved)
            mirror_region(region);
        region_x = region.width - (region_x + window.w * factor);
    }
    const Rect in_region{region_x, (window.y - down.first) * factor, window.w * factor, window.h * factor};
    CameraRegion& shown = scratch.shown;
    resample(region, in_region, target, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
        static_cast<int>(height), scratch.xs, scratch.ys, scratch.across, shown);
    // Graded as shown: the colour matrix is the same before or after resampling, and the shown
    // pixels are far fewer than the camera's (a bubble shows a 270-pixel square of a 720-pixel
    // crop at 1080p).
    grade_camera(shown, grades, scratch.graded);
    scratch.opaque = pack(shown, scratch.picture.image);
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
    if (shapes.mask)
        shapes.inside = opaque_runs(shapes.mask->image);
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
    if (!m_scratch.opaque) {
        clip_to_mask(*layer, *shapes.mask);
        if (shapes.under)
            composite_moved(canvas, *shapes.under, x, y);
        composite_moved(canvas, *layer, x, y);
        return;
    }
    // An opaque picture hides whatever lies under the mask's opaque part: there it is copied, and
    // only its edge and the rim and shadow around it blend.
    const PlacedImage& mask = *shapes.mask;
    m_inside.assign(static_cast<std::size_t>(canvas.height()), Span{});
    for (int row = 0; row < mask.image.height(); ++row) {
        const int canvas_row = row + mask.y + y;
        if (canvas_row < 0 || canvas_row >= canvas.height())
            continue;
        const Span run = shapes.inside[static_cast<std::size_t>(row)];
        m_inside[static_cast<std::size_t>(canvas_row)] = {std::clamp(run.begin + mask.x + x, 0, canvas.width()),
            std::clamp(run.end + mask.x + x, 0, canvas.width())};
    }
    if (shapes.under)
        composite_moved(canvas, *shapes.under, x, y, &m_inside);
    layer->x += x;
    layer->y += y;
    composite_masked(canvas, *layer, mask.image, mask.x + x, mask.y + y, m_inside);
}

} // namespace pellix_bridge::compositor::camera
