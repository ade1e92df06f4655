/*
 * Turns rectangles, corner radii and colours into Cairo paths and small placed bitmaps. The path
 * builders only append to the current path, leaving source and fill to the caller, so other code
 * can reuse them on its own context. The image makers pass a drawing routine to draw_bitmap, which
 * owns the surface and context, shifts the origin and answers the pixels with their whole-pixel
 * position. Whatever a routine draws outside the requested rectangle's pixels is lost, so the
 * rectangle must cover the whole shape.
 */
#include "compositor/shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pellix_bridge::compositor {
namespace {

// Far beyond any canvas (16384²) that an export may have; a larger bitmap is a broken shape.
constexpr double max_bitmap_side = 32768;

// One corner's centre, the signs pointing outwards from it, and the sweep direction. With from_top
// the sweep starts on the horizontal edge (top or bottom) instead of the vertical one; alternating
// it keeps the four corners running clockwise as one outline.
struct CornerPlan {
    double cx;
    double cy;
    double sx;
    double sy;
    bool from_top;
};

} // namespace

std::vector<Point> squircle_points(const Rect& rect, double radius)
{
    // For a 100 × 60 rectangle and radius 20 this is min(30, 27) = 27; radius 40 would ask for 54
    // and get 30, so opposite corners never overlap.
    const double rho = std::max(0.0, std::min(std::min(rect.w, rect.h) / 2, 1.35 * radius));
    const std::array<CornerPlan, 4> corners{{
        {rect.x + rho, rect.y + rho, -1, -1, false},
        {rect.max_x() - rho, rect.y + rho, +1, -1, true},
        {rect.max_x() - rho, rect.max_y() - rho, +1, +1, false},
        {rect.x + rho, rect.max_y() - rho, -1, +1, true},
    }};
    std::vector<Point> points;
    points.reserve(4 * 21);
    for (const CornerPlan& corner : corners) {
        // Both ends are included, which gives 21 points; the straight sides are the gaps between
        // one corner's last point and the next corner's first.
        for (int j = 0; j <= 20; ++j) {
            const double step = j / 20.0 * std::numbers::pi / 2;
            const double theta = corner.from_top ? std::numbers::pi / 2 - step : step;
            // Square roots of cosine and sine make dx⁴ + dy⁴ = rho⁴. The clamp keeps a rounding
            // error just below 0 near the quarter turn from becoming NaN.
            points.push_back({corner.cx + corner.sx * rho * std::sqrt(std::max(0.0, std::cos(theta))),
                corner.cy + corner.sy * rho * std::sqrt(std::max(0.0, std::sin(theta)))});
        }
    }
    return points;
}

void add_squircle_path(cairo_t* context, const Rect& rect, double radius)
{
    const std::vector<Point> points = squircle_points(rect, radius);
    // front() needs no check: there are 84 points even when the radius is 0.
    cairo_move_to(context, points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(context, points[i].x, points[i].y);
    cairo_close_path(context);
}

void add_rounded_rect_path(cairo_t* context, const Rect& rect, double radius)
{
    const double r = static_cast<float>(std::max(0.0, std::min(std::min(rect.w, rect.h) / 2, radius)));
    if (!(r > 0)) {
        cairo_rectangle(context, rect.x, rect.y, rect.w, rect.h);
        return;
    }
    constexpr double quarter = std::numbers::pi / 2;
    // Without a new sub-path, the first arc would be joined by a line to any current point left on
    // the context.
    cairo_new_sub_path(context);
    // Angles grow clockwise because y points down. Each later arc is joined to the previous end by
    // a line, which draws the right, bottom and left sides; closing the path draws the top.
    cairo_arc(context, rect.max_x() - r, rect.y + r, r, -quarter, 0);
    cairo_arc(context, rect.max_x() - r, rect.max_y() - r, r, 0, quarter);
    cairo_arc(context, rect.x + r, rect.max_y() - r, r, quarter, 2 * quarter);
    cairo_arc(context, rect.x + r, rect.y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(context);
}

void set_source(cairo_t* context, const Color& color)
{
    cairo_set_source_rgba(context, color.r, color.g, color.b, color.a);
}

std::optional<PlacedImage> draw_bitmap(const Rect& drawing, const std::function<void(cairo_t*)>& routine)
{
    if (drawing.empty())
        return std::nullopt;
    // Rounds outwards: x = 10.4 and w = 20.2 end at 30.6, giving left 10 and width 21.
    const double left = std::floor(drawing.x);
    const double top = std::floor(drawing.y);
    const double width = std::ceil(drawing.max_x()) - left;
    const double height = std::ceil(drawing.max_y()) - top;
    // Written as a negated condition so that NaN fails it too; the casts to int below need finite
    // values in range.
    if (!(width >= 1 && height >= 1 && width <= max_bitmap_side && height <= max_bitmap_side)
        || std::abs(left) > max_bitmap_side || std::abs(top) > max_bitmap_side)
        return std::nullopt;
    PlacedImage placed{Canvas(static_cast<int>(width), static_cast<int>(height)), static_cast<int>(left),
        static_cast<int>(top)};
    // The surface draws straight into the canvas's own pixels, so it must be gone before `placed`
    // is handed on. Cairo wants the stride in bytes, hence the 4.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(placed.image.pixels().data()), CAIRO_FORMAT_ARGB32, placed.image.width(),
        placed.image.height(), placed.image.stride() * 4);
    cairo_t* context = cairo_create(surface);
    // cairo_create does not return null; a failed surface or context shows up in the status, and
    // both still have to be destroyed.
    const bool ready = cairo_status(context) == CAIRO_STATUS_SUCCESS;
    if (ready) {
        // Puts canvas point (left, top) on the bitmap's first pixel, so routines can use canvas
        // coordinates unchanged.
        cairo_translate(context, -left, -top);
        routine(context);
    }
    cairo_destroy(context);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!ready)
        return std::nullopt;
    return placed;
}

std::optional<PlacedImage> rounded_rect_image(const Color& color, const Rect& rect, double radius)
{
    return draw_bitmap(rect, [&](cairo_t* context) {
        add_rounded_rect_path(context, rect, radius);
        set_source(context, color);
        cairo_fill(context);
    });
}

std::optional<PlacedImage> squircle_image(const Color& color, const Rect& rect, double radius)
{
    // Only the bitmap gets the margin; the path uses the original rectangle, so the shape keeps
    // its size.
    return draw_bitmap(rect.grown(1), [&](cairo_t* context) {
        add_squircle_path(context, rect, radius);
        cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
        set_source(context, color);
        cairo_fill(context);
    });
}

Canvas ring_image()
{
    std::optional<PlacedImage> ring = draw_bitmap({0, 0, 256, 256}, [](cairo_t* context) {
        // The stroke lies half on each side of the arc, covering radii 113 to 127 around the
        // centre.
        cairo_arc(context, 128, 128, 120, 0, 2 * std::numbers::pi);
        cairo_set_line_width(context, 14);
        cairo_set_source_rgba(context, 1, 1, 1, 1);
        cairo_stroke(context);
    });
    return ring ? std::move(ring->image) : Canvas{};
}

} // namespace pellix_bridge::compositor
