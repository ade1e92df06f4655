#pragma once

// Pictures the compositor tests draw as input, and the colours they read back from its canvas.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "compositor/canvas.hpp"
#include "platform/pictures/picture.hpp"

namespace pellix_bridge::compositor::test_pixels {

struct Rgb {
    int r, g, b;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// An RGB picture whose pixel (x, y) is color(x, y).
inline platform::pictures::Picture picture_of(int width, int height, const std::function<Rgb(int, int)>& color)
{
    platform::pictures::Picture picture{
        width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = color(x, y);
            std::uint8_t* out = picture.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            out[0] = static_cast<std::uint8_t>(c.r);
            out[1] = static_cast<std::uint8_t>(c.g);
            out[2] = static_cast<std::uint8_t>(c.b);
        }
    return picture;
}

// The canvas's premultiplied channels at (x, y); on an opaque canvas, its colour.
inline Rgb rgb_at(const Canvas& canvas, int x, int y)
{
    const Channels c = channels_of(canvas.pixel(x, y));
    return {static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b)};
}

inline void expect_near(Rgb actual, Rgb expected, int tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

} // namespace pellix_bridge::compositor::test_pixels
