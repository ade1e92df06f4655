#pragma once

// Colours as the style writes them, and the premultiplied pixels of the canvas.

#include <cstdint>
#include <string_view>

namespace pellix_bridge::compositor {

// sRGB, each channel 0 to 1, alpha not premultiplied.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

// Every "#" at either end is dropped and the rest read as one unsigned 32-bit hexadecimal number
// (an optional leading "+"); its low 24 bits are red, green and blue. Anything else is black, so
// "#fff" is (0, 15/255, 1) and eight digits keep their last six.
Color color_from_hex(std::string_view text);

// The canvas pixel: premultiplied A, R, G, B from the high byte down (bytes B, G, R, A in memory on
// a little-endian machine: Cairo's ARGB32).
std::uint32_t premultiplied_pixel(const Color& color);

} // namespace pellix_bridge::compositor
