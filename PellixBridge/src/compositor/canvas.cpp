/*
 * Holds a picture as one block of pixels without row padding, lays one picture over another and
 * fades a whole picture. Size and pixel block change together, so that row() stays within the
 * block. Compositing clips the top picture to the canvas first and then blends row by row.
 */
#include "compositor/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/pixel_rows.hpp"

namespace pellix_bridge::compositor {

Canvas::Canvas(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * height, 0);
}

void Canvas::fill(std::uint32_t pixel)
{
    std::fill(m_pixels.begin(), m_pixels.end(), pixel);
}

void Canvas::reshape(int width, int height)
{
    if (width <= 0 || height <= 0) {
        m_width = 0;
        m_height = 0;
        m_pixels.clear();
        return;
    }
    m_width = width;
    m_height = height;
    // Old pixels no longer line up with their rows once the width changes, so the caller has to
    // write the whole picture again.
    m_pixels.resize(static_cast<std::size_t>(width) * height);
}

void composite_over(Canvas& canvas, const PlacedImage& top)
{
    const int left = std::max(0, top.x);
    const int right = std::min(canvas.width(), top.x + top.image.width());
    const int first = std::max(0, top.y);
    const int last = std::min(canvas.height(), top.y + top.image.height());
    // With top.y at -3, the first canvas row takes row 3 of the image.
    for (int y = first; y < last; ++y)
        over_row(canvas.row(y) + left, top.image.row(y - top.y) + (left - top.x), right - left);
}

void with_opacity(Canvas& image, double opacity)
{
    if (opacity >= 0.999)
        return;
    const double o = opacity > 0 ? opacity : 0;
    // Rounding keeps order, so a colour channel that was no larger than alpha stays no larger, as
    // premultiplied pixels need.
    const auto fade = [o](std::uint32_t channel) { return static_cast<std::uint32_t>(std::lround(channel * o)); };
    for (std::uint32_t& pixel : image.pixels()) {
        const Channels c = channels_of(pixel);
        pixel = pixel_of({fade(c.a), fade(c.r), fade(c.g), fade(c.b)});
    }
}

} // namespace pellix_bridge::compositor
