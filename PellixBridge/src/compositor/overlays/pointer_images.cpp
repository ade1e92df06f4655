/*
 * Draws cursors and discs with a blurred shadow beneath them and keeps the results in two maps
 * keyed by what is drawn and its rounded size. A cursor starts as a straight-alpha picture that is
 * premultiplied once, scaled through Cairo, then laid over its own shadow; a disc is drawn as
 * vector shapes instead. Both leave a margin around the shape so the shadow is not cut off, and
 * both record where the pointed-at place ended up inside the bitmap.
 */
#include "compositor/overlays/pointer_images.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "compositor/blur.hpp"
#include "compositor/overlays/placement.hpp"
#include "compositor/shapes.hpp"
#include "pellix_core/domain/cursor_sprite.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

constexpr double steps_per_pixel = 16;
// A cache that grows past this is emptied: an export whose unit swings widely redraws rather
// than holding every size it ever saw.
constexpr std::size_t most_drawings = 128;

constexpr Color dark{0.07, 0.07, 0.08, 1};

// Drawings are made at the rounded size, not the one asked for: 1.53 gives step 24 and is drawn at
// 1.5. A unit below 1/32 gives step 0, which the callers answer with no drawing.
long step_of(double unit)
{
    return std::lround(unit * steps_per_pixel);
}

// The soft shadow both looks share: alpha 0.3 of the shape, sigma one unit, 0.6 units down.
constexpr double shadow_alpha = 0.3;
constexpr double shadow_drop = 0.6;

// Room for three sigma of blur plus the drop, with two pixels spare. At unit 2 that is ceil(7.2) +
// 2 = 10 pixels on each side.
int shadow_margin(double unit)
{
    return static_cast<int>(std::ceil(3 * unit + shadow_drop * unit)) + 2;
}

Canvas premultiplied_of(const cursor::CursorPicture& picture)
{
    Canvas canvas(static_cast<int>(picture.pixels.width), static_cast<int>(picture.pixels.height));
    // One index walks both buffers, so the canvas rows must be packed as tightly as the picture's
    // four-byte pixels.
    for (std::size_t i = 0; i < canvas.pixels().size(); ++i) {
        const std::uint8_t* p = &picture.rgba[i * 4];
        const std::uint32_t a = p[3];
        canvas.pixels()[i] = pixel_of({a, multiply_bytes(p[0], a), multiply_bytes(p[1], a), multiply_bytes(p[2], a)});
    }
    return canvas;
}

// `source` scaled by `factor` with Cairo's downscaling filter, into a bitmap just its size.
std::optional<Canvas> scaled_picture(const Canvas& source, double factor)
{
    const double width = std::ceil(source.width() * factor);
    const double height = std::ceil(source.height() * factor);
    std::optional<PlacedImage> drawn = draw_bitmap({0, 0, width, height}, [&](cairo_t* context) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(source.pixels().data())), CAIRO_FORMAT_ARGB32,
            source.width(), source.height(), source.stride() * 4);
        // The scale has to be set before the source, because Cairo fixes the pattern to the user
        // space in force at that moment. The filter belongs to the current source pattern, so it
        // comes after.
        cairo_scale(context, factor, factor);
        cairo_set_source_surface(context, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
        cairo_paint(context);
        // This drops only the local reference; the context holds its own for as long as the
        // surface is its source.
        cairo_surface_destroy(surface);
    });
    if (!drawn)
        return std::nullopt;
    return std::move(drawn->image);
}

// A black copy of `shape`'s alpha at 30 %, `drop` pixels lower, blurred with sigma `unit`.
void add_shadow(PointerImage& target, const Canvas& shape, double x, double y, double unit)
{
    // Keeping the alpha byte and zeroing the rest gives premultiplied black of the same shape.
    Canvas silhouette(shape.width(), shape.height());
    for (std::size_t i = 0; i < shape.pixels().size(); ++i)
        silhouette.pixels()[i] = (shape.pixels()[i] >> 24) << 24;
    PlacedImage canvas{std::move(target.image), 0, 0};
    composite_at(canvas, silhouette, x, y + shadow_drop * unit, shadow_alpha);
    // The blur runs over the whole bitmap, so the shadow must go in before the sharp picture does.
    gaussian_blur(canvas.image, unit, BlurEdge::Transparent);
    target.image = std::move(canvas.image);
}

void fill_disc(cairo_t* context, double x, double y, double radius, const Color& color)
{
    if (!(radius > 0))
        return;
    cairo_arc(context, x, y, radius, 0, 2 * std::numbers::pi);
    set_source(context, color);
    cairo_fill(context);
}

// The part of the disc of radius `outer` outside the one of radius `inner`.
void fill_ring(cairo_t* context, double x, double y, double inner, double outer, const Color& color)
{
    cairo_new_sub_path(context);
    cairo_arc(context, x, y, outer, 0, 2 * std::numbers::pi);
    cairo_new_sub_path(context);
    // The inner circle runs the opposite way, so the winding count inside it cancels to zero and
    // the hole stays unfilled.
    cairo_arc_negative(context, x, y, inner, 2 * std::numbers::pi, 0);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    set_source(context, color);
    cairo_fill(context);
}

double shadow_radius(DiscLook look)
{
    return look == DiscLook::Dot ? 6.5 : 11.5;
}

// Called just before an insertion, so the new drawing survives. Map entries do not move, so a
// pointer returned by cursor() or disc() stays good until its own map is emptied here; do not hold
// one across later calls.
template<typename Cache>
void bound(Cache& cache)
{
    if (cache.size() >= most_drawings)
        cache.clear();
}

} // namespace

double disc_extent(DiscLook look)
{
    return look == DiscLook::Dot ? 6.5 : 11.75;
}

const PointerImages::Picture* PointerImages::picture_of(std::size_t kind)
{
    if (!m_tried[kind]) {
        // Marked before the attempt, so a kind whose picture cannot be had is not tried again.
        m_tried[kind] = true;
        if (std::optional<cursor::CursorPicture> drawn = cursor::cursor_picture(kind))
            m_pictures[kind] = Picture{premultiplied_of(*drawn), drawn->metrics};
    }
    return m_pictures[kind] ? &*m_pictures[kind] : nullptr;
}

const PointerImages::Picture* PointerImages::picture(std::string_view kind)
{
    const auto& kinds = pellix_core::domain::editor::cursor_sprite_kinds;
    const auto named = std::find(kinds.begin(), kinds.end(), kind);
    if (named != kinds.end()) {
        if (const Picture* found = picture_of(static_cast<std::size_t>(named - kinds.begin())))
            return found;
    }
    // Reached for an unknown name and also for a known kind without a picture.
    return picture_of(0);
}

std::optional<double> PointerImages::cursor_extent(std::string_view kind)
{
    const Picture* found = picture(kind);
    if (found == nullptr)
        return std::nullopt;
    return std::max(found->metrics.width, found->metrics.height);
}

const PointerImage* PointerImages::cursor(std::string_view kind, double unit)
{
    const Picture* found = picture(kind);
    const long step = step_of(unit);
    if (found == nullptr || step <= 0)
        return nullptr;
    // The key is the address of the picture found, so every name that falls back to the same
    // picture shares its drawings. The addresses stay put because pictures sit in a member array
    // and are set once.
    const auto key = std::make_pair(found, step);
    if (auto cached = m_cursors.find(key); cached != m_cursors.end())
        return &cached->second;
    const double u = step / steps_per_pixel;
    // The picture holds four pixels a point.
    std::optional<Canvas> scaled = scaled_picture(found->premultiplied, u / cursor::sprite_scale);
    if (!scaled)
        return nullptr;
    const int margin = shadow_margin(u);
    // The hot spot scales with the picture and shifts by the margin: at u = 2 with a margin of 10,
    // a hot_x of 3 lands at 16.
    PointerImage drawing{Canvas(scaled->width() + 2 * margin, scaled->height() + 2 * margin),
        margin + u * found->metrics.hot_x, margin + u * found->metrics.hot_y};
    add_shadow(drawing, *scaled, margin, margin, u);
    PlacedImage placed{std::move(drawing.image), 0, 0};
    composite_at(placed, *scaled, margin, margin, 1);
    drawing.image = std::move(placed.image);
    bound(m_cursors);
    return &m_cursors.emplace(key, std::move(drawing)).first->second;
}

const PointerImage* PointerImages::disc(DiscLook look, double unit)
{
    const long step = step_of(unit);
    if (step <= 0)
        return nullptr;
    const auto key = std::make_pair(look, step);
    if (auto cached = m_discs.find(key); cached != m_discs.end())
        return &cached->second;
    const double u = step / steps_per_pixel;
    // Rounding up puts the centre on a whole pixel corner, so the disc is symmetric. For the dot
    // at u = 2 it is 13 + 10 = 23, in a bitmap 46 pixels square.
    const double centre = std::ceil(disc_extent(look) * u) + shadow_margin(u);
    const double side = 2 * centre;
    std::optional<PlacedImage> shadow = draw_bitmap({0, 0, side, side}, [&](cairo_t* context) {
        fill_disc(context, centre, centre + shadow_drop * u, shadow_radius(look) * u, {0, 0, 0, shadow_alpha});
    });
    if (!shadow)
        return nullptr;
    gaussian_blur(shadow->image, u, BlurEdge::Transparent);
    std::optional<PlacedImage> body = draw_bitmap({0, 0, side, side}, [&](cairo_t* context) {
        if (look == DiscLook::Dot) {
            fill_disc(context, centre, centre, 6.5 * u, {1, 1, 1, 1});
            // Painted over the white disc, this leaves a white rim 1.5 units wide.
            fill_disc(context, centre, centre, 5 * u, dark);
            return;
        }
        fill_disc(context, centre, centre, 10 * u, {0, 0, 0, 0.12});
        fill_ring(context, centre, centre, 8.25 * u, 11.75 * u, {1, 1, 1, 1});
        // The dark ring is narrower than the white one under it, leaving 0.75 units of white on
        // either side.
        fill_ring(context, centre, centre, 9 * u, 11 * u, dark);
    });
    if (!body)
        return nullptr;
    composite_over(shadow->image, {std::move(body->image), 0, 0});
    bound(m_discs);
    return &m_discs.emplace(key, PointerImage{std::move(shadow->image), centre, centre}).first->second;
}

} // namespace pellix_bridge::compositor::overlays
