#pragma once

// The pictures of the nine pointer shapes: the cursor theme's (XCURSOR_THEME, else the system's
// default theme, at XCURSOR_SIZE or 24 points), or built-in drawings where no theme has one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cursor/cursor_kind.hpp"

namespace pellix_bridge::cursor {

inline constexpr std::size_t cursor_kind_count = 9;
// How many pixels a sprite has per point.
inline constexpr double sprite_scale = 4;

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// ceil(4 × width) by ceil(4 × height); none when a side is below one pixel, not finite, or so
// large that its pixels could not be held.
std::optional<PixelSize> sprite_pixel_size(double width, double height);

struct CursorPicture {
    CursorMetrics metrics;
    PixelSize pixels;
    // Rows of R, G, B, A bytes, alpha not premultiplied.
    std::vector<std::uint8_t> rgba;
};

// The picture of one kind at four times its size in points; none when it cannot be drawn.
std::optional<CursorPicture> cursor_picture(std::size_t kind);

// The sizes and hot spots of the nine kinds, as cursor_picture would draw them.
std::array<CursorMetrics, cursor_kind_count> cursor_metrics();

// The built-in drawing of a kind, used where the theme has none.
CursorPicture built_in_picture(std::size_t kind);

} // namespace pellix_bridge::cursor
