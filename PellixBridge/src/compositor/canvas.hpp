#pragma once

// The compositor's pictures: rows of premultiplied pixels (color.hpp) blended in gamma-encoded
// sRGB, laid out as Cairo's ARGB32 so Cairo draws straight into them. A `PlacedImage` is a
// picture put at a whole-pixel place of the canvas; parts outside the canvas are clipped away.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellix_bridge::compositor {

class Canvas {
public:
    Canvas() = default;
    // Transparent; a size of 0 or less is an empty canvas.
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }
    // Pixels a row; rows follow each other without padding.
    int stride() const { return m_width; }

    std::uint32_t* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    const std::uint32_t* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    std::span<std::uint32_t> pixels() { return m_pixels; }
    std::span<const std::uint32_t> pixels() const { return m_pixels; }

    void fill(std::uint32_t pixel);
    // Another size, keeping the memory it has; the pixels are left as they happen to be.
    void reshape(int width, int height);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

struct PlacedImage {
    Canvas image;
    // Canvas position of the image's top-left pixel.
    int x = 0;
    int y = 0;
};

// Source-over: `top` laid over `canvas` where they meet.
void composite_over(Canvas& canvas, const PlacedImage& top);

// Every channel of every pixel scaled by `opacity`, as premultiplied colour fades as a whole; from
// 0.999 up nothing changes, below 0 (or not a number) the picture is transparent.
void with_opacity(Canvas& image, double opacity);

// Premultiplied channels of `pixel` as bytes, and back.
struct Channels {
    std::uint32_t a, r, g, b;
};
inline Channels channels_of(std::uint32_t pixel)
{
    return {pixel >> 24, (pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255};
}
inline std::uint32_t pixel_of(Channels c)
{
    return c.a << 24 | c.r << 16 | c.g << 8 | c.b;
}

// x·y/255 rounded, for bytes.
inline std::uint32_t multiply_bytes(std::uint32_t x, std::uint32_t y)
{
    const std::uint32_t product = x * y + 128;
    return (product + (product >> 8)) >> 8;
}

// `top` over `bottom`, both premultiplied.
inline std::uint32_t over(std::uint32_t top, std::uint32_t bottom)
{
    const std::uint32_t keep = 255 - (top >> 24);
    if (keep == 0)
        return top;
    if (keep == 255)
        return bottom;
    const Channels t = channels_of(top);
    const Channels b = channels_of(bottom);
    return pixel_of({t.a + multiply_bytes(b.a, keep), t.r + multiply_bytes(b.r, keep), t.g + multiply_bytes(b.g, keep),
        t.b + multiply_bytes(b.b, keep)});
}

// Every channel of `pixel` times `factor` (0 to 255) / 255.
inline std::uint32_t scaled(std::uint32_t pixel, std::uint32_t factor)
{
    const Channels c = channels_of(pixel);
    return pixel_of({multiply_bytes(c.a, factor), multiply_bytes(c.r, factor), multiply_bytes(c.g, factor),
        multiply_bytes(c.b, factor)});
}

} // namespace pellix_bridge::compositor
