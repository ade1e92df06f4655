#pragma once

// A 16 × 16 macroblock of straight-alpha RGBA into quantised DCT levels of its Y, Cb and Cr
// (BT.601, limited range), four 8 × 8 blocks each, levels in natural (row-major) order.

#include <cstddef>
#include <cstdint>

namespace pellix_bridge::codec::prores {

// The multiplier of each coefficient before rounding: the inverse of its quantiser step, in the
// units the decoder scales levels by.
struct Steps {
    alignas(32) float luma[64];
    alignas(32) float chroma[64];
};

// blocks[component * 4 + block]: the blocks of a component in the order the slice codes them.
struct MacroblockLevels {
    alignas(32) std::int16_t blocks[12][64];
};

// 16 rows of 16 pixels, `stride` bytes apart.
void transform_macroblock(const std::uint8_t* rgba, std::size_t stride, const Steps& steps, MacroblockLevels& out);

// The same by plain double-precision arithmetic, for checking the fast one.
void transform_macroblock_reference(
    const std::uint8_t* rgba, std::size_t stride, const Steps& steps, MacroblockLevels& out);

} // namespace pellix_bridge::codec::prores
