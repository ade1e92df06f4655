#pragma once

// A decoded picture as the module's picture readers and writers exchange it: rows of R, G, B
// bytes, top row first, no padding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellix_bridge::platform::pictures {

struct PictureSize {
    int width = 0;
    int height = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * 3; }
};

// The most pixels a picture may have by its header before anything is decoded: a 1 KB file may
// declare 65535 x 65535 pixels, 12 GB once decoded.
inline constexpr std::int64_t max_picture_pixels = 100'000'000;

} // namespace pellix_bridge::platform::pictures
