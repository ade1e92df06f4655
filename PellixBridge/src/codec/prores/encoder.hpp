#pragma once

// Our ProRes 4444 encoder with alpha: one straight-alpha RGBA picture into one intra-coded frame
// (4:4:4 10-bit BT.601 limited-range colour, 8-bit alpha, progressive, slices of up to eight
// macroblocks, one quantiser for the whole frame). An encoder holds its working buffers and runs
// on one thread; use one per thread to encode frames side by side.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/prores/transform.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::codec::prores {

// The quantiser scale of every slice: 1 is finest; each step up coarsens every coefficient.
inline constexpr int default_quantiser = 4;

class Encoder {
public:
    // Sizes of 1–16384 pixels; quantiser 1–128.
    [[nodiscard]] static pellix_core::Result<Encoder> create(int width, int height, int quantiser = default_quantiser);

    // width × height pixels, rows `stride` bytes apart, into `frame` (its old contents replaced).
    [[nodiscard]] pellix_core::Result<void> encode(const std::uint8_t* rgba, std::size_t stride, std::vector<std::uint8_t>& frame);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    struct Slice {
        int mb_x;
        int mb_y;
        int mb_count;
    };

    Encoder(int width, int height, int quantiser);

    // One slice into m_slice_bytes; answers its size.
    pellix_core::Result<std::size_t> encode_slice(const std::uint8_t* rgba, std::size_t stride, const Slice& slice);
    void write_frame_header(std::uint8_t* out) const;

    int m_width;
    int m_height;
    int m_quantiser;
    std::vector<Slice> m_slices;
    std::uint8_t m_luma_matrix[64];
    std::uint8_t m_chroma_matrix[64];
    Steps m_steps;
    MacroblockLevels m_macroblock;
    std::vector<std::int16_t> m_levels; // three components of up to 32 blocks, interleaved
    std::vector<std::uint8_t> m_alpha; // the slice's alpha, row by row
    std::vector<std::uint8_t> m_edge; // a macroblock over the picture's edge, its last pixels repeated
    std::vector<std::uint8_t> m_slice_bytes;
};

} // namespace pellix_bridge::codec::prores
