#include "compositor/overlays/click_rings.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/overlays/placement.hpp"
#include "compositor/shapes.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

// The scaled rings kept at once, in pixels; a fading ring of a zoomed-in frame grows by a few
// pixels each frame and needs each size once.
constexpr std::size_t most_ring_pixels = 16u << 20;
// Rings larger than this (a click at an extreme zoom) fill a canvas edge to edge with a band
// wider than any screen detail; they are left out rather than drawn into a huge bitmap.
constexpr double largest_radius = 2048;

} // namespace

const Canvas* ClickRings::ring_of(long quarters)
{
    if (auto cached = m_scaled.find(quarters); cached != m_scaled.end())
        return &cached->second;
    if (m_ring.empty())
        m_ring = ring_image();
    if (m_ring.empty())
        return nullptr;
    const double side = quarters / 2.0;
    std::optional<PlacedImage> drawn = draw_bitmap({0, 0, side, side}, [&](cairo_t* context) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(m_ring.pixels().data()), CAIRO_FORMAT_ARGB32, m_ring.width(),
            m_ring.height(), m_ring.stride() * 4);
        cairo_scale(context, side / m_ring.width(), side / m_ring.height());
        cairo_set_source_surface(context, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
        cairo_paint(context);
        cairo_surface_destroy(surface);
    });
    if (!drawn)
        return nullptr;
    m_pixels += drawn->image.pixels().size();
    if (m_pixels > most_ring_pixels) {
        m_scaled.clear();
        m_pixels = drawn->image.pixels().size();
    }
    return &m_scaled.emplace(quarters, std::move(drawn->image)).first->second;
}

void ClickRings::draw(
    PlacedImage& target, const std::vector<exporting::job::JobFrame::Ripple>& ripples, const ScreenMapping& mapping)
{
    for (const exporting::job::JobFrame::Ripple& ripple : ripples) {
        if (!std::isfinite(ripple.x) || !std::isfinite(ripple.y) || !std::isfinite(ripple.progress))
            continue;
        const double progress = std::clamp(ripple.progress, 0.0, 1.0);
        const double opacity = (1 - progress) * 0.8;
        const double radius = mapping.scale() * 2 * (6 + 26 * progress);
        const double centre_x = mapping.x_of(ripple.x);
        const double centre_y = mapping.y_of(ripple.y);
        const Rect square{centre_x - radius, centre_y - radius, 2 * radius, 2 * radius};
        if (!(opacity > 0) || radius > largest_radius || pixels_touched(target, square).empty())
            continue;
        const long quarters = std::lround(radius * 4);
        const Canvas* ring = quarters > 0 ? ring_of(quarters) : nullptr;
        if (ring == nullptr)
            continue;
        const double placed = quarters / 4.0;
        composite_at(target, *ring, centre_x - placed, centre_y - placed, opacity);
    }
}

} // namespace pellix_bridge::compositor::overlays
