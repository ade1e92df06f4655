#pragma once

#include <cstdint>
#include <vector>

namespace pellix_encoder::media {

// Packed 8-bit RGB, rows top to bottom without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

} // namespace pellix_encoder::media
