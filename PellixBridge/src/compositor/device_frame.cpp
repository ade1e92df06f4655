/*
 * Paints the phone with Cairo from measurements worked out in the geometry code. The body is built
 * from the outside in, each fill covering the middle of the one before, so that metal, band and
 * bezel remain as rings. The island is a separate drawing because it has to lie over the screen
 * picture, which comes after the body.
 */
#include "compositor/device_frame.hpp"

#include <algorithm>
#include <array>
#include <numbers>

#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor {
namespace {

struct Stop {
    // Place along the gradient line, 0 at the top-left corner and 1 at the bottom-right.
    double at;
    // The gradient uses red, green and blue and ignores alpha.
    Color color;
};

// A brushed-metal sheen.
constexpr std::array<Stop, 5> metal_stops{{
    {0, {0.80, 0.79, 0.76, 1}},
    {0.28, {0.47, 0.46, 0.44, 1}},
    {0.5, {0.74, 0.73, 0.70, 1}},
    {0.74, {0.40, 0.39, 0.37, 1}},
    {1, {0.70, 0.69, 0.66, 1}},
}};

// The metal across `rect` from its top-left to its bottom-right corner, inside the current clip.
void paint_metal(cairo_t* context, const Rect& rect)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(rect.x, rect.y, rect.max_x(), rect.max_y());
    for (const Stop& stop : metal_stops)
        cairo_pattern_add_color_stop_rgb(pattern, stop.at, stop.color.r, stop.color.g, stop.color.b);
    // Not extended: beyond the end points nothing is drawn.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    // The context takes its own reference to the pattern, so destroying it below just gives up the
    // one held here.
    cairo_set_source(context, pattern);
    cairo_paint(context);
    cairo_pattern_destroy(pattern);
}

void stroke_squircle(cairo_t* context, const Rect& rect, double radius, double width, const Color& color)
{
    add_squircle_path(context, rect, radius);
    cairo_set_line_width(context, width);
    set_source(context, color);
    cairo_stroke(context);
}

void fill_ellipse(cairo_t* context, const Rect& rect, const Color& color)
{
    // A scale of 0 is an invalid matrix that would put the whole Cairo context into an error
    // state.
    if (rect.empty())
        return;
    cairo_save(context);
    cairo_translate(context, rect.mid_x(), rect.mid_y());
    cairo_scale(context, rect.w / 2, rect.h / 2);
    cairo_arc(context, 0, 0, 1, 0, 2 * std::numbers::pi);
    // The path keeps the shape it got under the scaled matrix, so the matrix can be restored
    // before the fill.
    cairo_restore(context);
    set_source(context, color);
    cairo_fill(context);
}

} // namespace

void draw_device_body(cairo_t* context, const DeviceGeometry& device)
{
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    const double b = device.band;
    // Buttons come before the body, which then covers their inner ends.
    for (const Rect& button : device_buttons(device)) {
        // Clips can only shrink, so each one is undone by the restore before the next shape.
        cairo_save(context);
        add_rounded_rect_path(context, button, 0.7 * b);
        cairo_clip(context);
        paint_metal(context, button);
        cairo_restore(context);
    }
    cairo_save(context);
    add_squircle_path(context, device.outer, device.radius);
    cairo_clip(context);
    paint_metal(context, device.outer);
    cairo_restore(context);

    // With a band of 10 the line is 1.8 wide and centred 1.5 inside the edge, so it stays on the
    // metal. The floor of 1 keeps thin lines visible on small devices.
    stroke_squircle(context, device.outer.inset(0.15 * b), device.radius - 0.15 * b, std::max(0.18 * b, 1.0),
        {1, 1, 1, 0.45});
    // Fills everything inside the band, which leaves the metal showing as a rim.
    add_squircle_path(context, device.outer.inset(b), device.radius - b);
    set_source(context, {0.02, 0.02, 0.025, 1});
    cairo_fill(context);
    stroke_squircle(context, device.outer.inset(b), device.radius - b, std::max(0.25 * b, 1.0), {0, 0, 0, 0.9});
    const double z = device.bezel;
    // Centred in the middle of the bezel: with a bezel of 28 the line runs 14 outside the screen.
    stroke_squircle(context, device.screen.grown(z / 2), device.screen_radius + z / 2, std::max(0.06 * z, 1.0),
        {1, 1, 1, 0.07});
}

void draw_device_island(cairo_t* context, const DeviceGeometry& device)
{
    const IslandGeometry geometry = island_geometry(device);
    // A radius of half the shorter side makes the ends full half circles.
    add_rounded_rect_path(context, geometry.island, std::min(geometry.island.w, geometry.island.h) / 2);
    set_source(context, {0, 0, 0, 1});
    cairo_fill(context);
    const Rect& lens = geometry.lens;
    fill_ellipse(context, lens, {0.06, 0.07, 0.12, 1});
    // 0.22 on both sides of 0.56 adds up to 1, so the inner ellipse is centred in the lens.
    fill_ellipse(context, {lens.x + 0.22 * lens.w, lens.y + 0.22 * lens.h, lens.w * 0.56, lens.h * 0.56},
        {0.1, 0.13, 0.26, 1});
    // Both sides come from the lens width, which makes the glint a circle, up and left of the
    // centre.
    fill_ellipse(context, {lens.mid_x() - 0.18 * lens.w, lens.mid_y() - 0.2 * lens.h, 0.16 * lens.w, 0.16 * lens.w},
        {0.55, 0.62, 0.85, 0.7});
}

} // namespace pellix_bridge::compositor
