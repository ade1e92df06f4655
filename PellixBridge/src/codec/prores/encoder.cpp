/*
 * Turns a straight-alpha RGBA picture into a ProRes frame. Construction cuts the picture into a
 * fixed list of slices and derives the quantising steps from the weight matrices that each frame
 * header carries. For each frame, encode reserves room for the headers and the slice size table,
 * appends the slices in list order, and fills in the headers last, once the total size is known.
 * encode_slice transforms one macroblock at a time, gathers levels and alpha for the whole slice,
 * then entropy-codes them into a buffer that the next slice overwrites.
 */
#include "codec/prores/encoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/prores/bit_writer.hpp"
#include "codec/prores/entropy.hpp"

namespace pellix_bridge::codec::prores {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr int largest_side = 16384;
constexpr int slice_log2 = 3; // eight macroblocks a slice where the row allows
constexpr int max_slice_mbs = 1 << slice_log2;
// Twenty fixed bytes, then the luma matrix at offset 20 and the chroma matrix at 84: 148 bytes in
// all.
constexpr std::size_t frame_header_size = 20 + 2 * 64;
constexpr std::size_t picture_header_size = 8;
constexpr std::size_t slice_header_size = 8;

// The progressive scan: for each coded position, the coefficient's row-major index.
constexpr std::array<std::uint8_t, 64> scan{0, 1, 8, 9, 2, 3, 10, 11, 16, 17, 24, 25, 18, 19, 26, 27, 4, 5, 12, 20,
    13, 6, 7, 14, 21, 28, 29, 22, 15, 23, 30, 31, 32, 33, 40, 48, 41, 34, 35, 42, 49, 56, 57, 50, 43, 36, 37, 44, 51,
    58, 59, 52, 45, 38, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Maps a row-major index to its coded position, so levels can be stored in coding order as a block
// is read: scan[2] is 8, so inverse_scan[8] is 2.
constexpr std::array<std::uint8_t, 64> inverse_scan = [] {
    std::array<std::uint8_t, 64> inverse{};
    for (std::size_t index = 0; index < 64; ++index)
        inverse[scan[index]] = static_cast<std::uint8_t>(index);
    return inverse;
}();

// Big-endian. Bits above the lowest 16 are dropped silently, so callers check or clamp the value
// first.
void put_be16(std::uint8_t* out, std::size_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
}

void put_be32(std::uint8_t* out, std::size_t value)
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

} // namespace

Result<Encoder> Encoder::create(int width, int height, int quantiser)
{
    if (width < 1 || width > largest_side || height < 1 || height > largest_side)
        return std::unexpected(CoreError::platform("the picture size is not one ProRes can carry"));
    if (quantiser < 1 || quantiser > 128)
        return std::unexpected(CoreError::platform("the ProRes quantiser is not within 1–128"));
    return Encoder(width, height, quantiser);
}

// Every buffer is sized once for a full slice of eight macroblocks, because BitWriter does no
// bounds checks. Narrower slices use only the front of each buffer.
Encoder::Encoder(int width, int height, int quantiser)
    : m_width(width)
    , m_height(height)
    , m_quantiser(quantiser)
    , m_levels(static_cast<std::size_t>(3 * 4 * max_slice_mbs * 64))
    , m_alpha(static_cast<std::size_t>(16 * 16 * max_slice_mbs))
    , m_edge(16 * 16 * 4)
    , m_slice_bytes(slice_header_size + 3 * component_bound(4 * max_slice_mbs) + alpha_bound(16 * 16 * max_slice_mbs))
{
    const int mb_width = (width + 15) / 16;
    const int mb_height = (height + 15) / 16;
    for (int mb_y = 0; mb_y < mb_height; ++mb_y) {
        // Whole slices, then the rest of the row in ever smaller powers of two.
        int mb_x = 0;
        // count only shrinks along a row. A picture 200 pixels wide has 13 macroblocks, giving
        // slices of 8, 4 and 1.
        int count = max_slice_mbs;
        while (mb_x < mb_width) {
            while (mb_width - mb_x < count)
                count >>= 1;
            m_slices.push_back(Slice{mb_x, mb_y, count});
            mb_x += count;
        }
    }
    // Finer steps for the low frequencies, where the eye sees errors first.
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            // Runs from 4 at the lowest frequency to 8 at the highest. The same weight goes into
            // the matrix a decoder reads and into the step used here, so the two must change
            // together. With quantiser 4 the lowest frequency gets 4 / 16 = 0.25.
            const int weight = 4 + (u + v) / 3;
            m_luma_matrix[v * 8 + u] = static_cast<std::uint8_t>(weight);
            m_chroma_matrix[v * 8 + u] = static_cast<std::uint8_t>(weight);
            // The decoder's coefficients are four times the orthonormal transform of 10-bit
            // samples (its 12-bit scale).
            m_steps.luma[v * 8 + u] = 4.0f / static_cast<float>(weight * quantiser);
            m_steps.chroma[v * 8 + u] = 4.0f / static_cast<float>(weight * quantiser);
        }
}

void Encoder::write_frame_header(std::uint8_t* out) const
{
    put_be16(out, frame_header_size);
    out[2] = 0;
    out[3] = 1; // the version that carries 4:4:4 and alpha
    std::memcpy(out + 4, "plx0", 4);
    put_be16(out + 8, static_cast<std::size_t>(m_width));
    put_be16(out + 10, static_cast<std::size_t>(m_height));
    out[12] = 3 << 6; // 4:4:4, progressive
    out[13] = 0; // aspect ratio and frame rate not given
    out[14] = 2; // primaries unspecified
    out[15] = 2; // transfer unspecified
    out[16] = 6; // BT.601 matrix
    out[17] = 1; // 8-bit alpha
    out[18] = 0;
    out[19] = 3; // both matrices follow
    std::memcpy(out + 20, m_luma_matrix, 64);
    std::memcpy(out + 84, m_chroma_matrix, 64);
}

Result<void> Encoder::encode(const std::uint8_t* rgba, std::size_t stride, std::vector<std::uint8_t>& frame)
{
    // Can exceed 16 bits: a 16384 × 16384 picture has 1,024 rows of 128 slices, 131,072 in all.
    const std::size_t slices = m_slices.size();
    const std::size_t picture_start = 8 + frame_header_size;
    const std::size_t index_start = picture_start + picture_header_size;
    // Leaves room for everything before the slice data, whose table has one two-byte size per
    // slice. The table starts at byte 164, so with two slices the first slice's data starts at
    // byte 168.
    frame.resize(index_start + 2 * slices);
    for (std::size_t index = 0; index < slices; ++index) {
        const std::size_t size = PELLIX_TRY(encode_slice(rgba, stride, m_slices[index]));
        put_be16(frame.data() + index_start + 2 * index, size);
        frame.insert(frame.end(), m_slice_bytes.begin(), m_slice_bytes.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // Taken only after the last insert, since growing the vector may move its storage.
    std::uint8_t* out = frame.data();
    put_be32(out, frame.size());
    std::memcpy(out + 4, "icpf", 4);
    write_frame_header(out + 8);
    std::uint8_t* picture = out + picture_start;
    picture[0] = picture_header_size << 3;
    // Counts from the picture header to the end of the frame, whereas the size at the front of the
    // frame covers everything, its own four bytes included.
    put_be32(picture + 1, frame.size() - picture_start);
    // Only a hint to readers, which count slices from the size.
    put_be16(picture + 5, std::min<std::size_t>(slices, 0xffff));
    picture[7] = slice_log2 << 4;
    return {};
}

Result<std::size_t> Encoder::encode_slice(const std::uint8_t* rgba, std::size_t stride, const Slice& slice)
{
    const int blocks = 4 * slice.mb_count;
    const int alpha_width = 16 * slice.mb_count;
    for (int mb = 0; mb < slice.mb_count; ++mb) {
        const int x0 = 16 * (slice.mb_x + mb);
        const int y0 = 16 * slice.mb_y;
        const std::uint8_t* source = rgba + static_cast<std::size_t>(y0) * stride + 4 * static_cast<std::size_t>(x0);
        std::size_t source_stride = stride;
        // Whole macroblocks are read in place; one crossing the right or bottom edge is copied
        // with coordinates clamped, so nothing outside the picture is read. At width 200 the
        // macroblock at x0 = 192 takes columns 192–199, then repeats column 199 eight times.
        if (x0 + 16 > m_width || y0 + 16 > m_height) {
            for (int y = 0; y < 16; ++y) {
                const std::uint8_t* row = rgba + static_cast<std::size_t>(std::min(y0 + y, m_height - 1)) * stride;
                for (int x = 0; x < 16; ++x)
                    std::memcpy(&m_edge[static_cast<std::size_t>(y * 16 + x) * 4], row + 4 * static_cast<std::size_t>(std::min(x0 + x, m_width - 1)), 4);
            }
            source = m_edge.data();
            source_stride = 16 * 4;
        }
        transform_macroblock(source, source_stride, m_steps, m_macroblock);
        for (int component = 0; component < 3; ++component) {
            // Components are packed by this slice's own block count, not the maximum, and
            // put_component below is given the same offsets.
            std::int16_t* levels = m_levels.data() + static_cast<std::ptrdiff_t>(component) * blocks * 64;
            for (int block = 0; block < 4; ++block) {
                const std::int16_t* from = m_macroblock.blocks[component * 4 + block];
                const int column = 4 * mb + block;
                // Groups equal coefficients of all blocks together, lowest coded position first.
                // With 32 blocks, macroblock 1, block 2 is column 6, and its row-major index 8
                // lands at 2 * 32 + 6 = 70.
                for (int index = 0; index < 64; ++index)
                    levels[inverse_scan[static_cast<std::size_t>(index)] * blocks + column] = from[index];
            }
        }
        // Alpha is read from the same source as colour, so edge padding applies to it too. Rows
        // are as wide as the slice, leaving no gaps in the run given to put_alpha.
        for (int y = 0; y < 16; ++y) {
            const std::uint8_t* row = source + static_cast<std::size_t>(y) * source_stride;
            std::uint8_t* alpha = m_alpha.data() + static_cast<std::ptrdiff_t>(y) * alpha_width + 16 * mb;
            for (int x = 0; x < 16; ++x)
                alpha[x] = row[4 * x + 3];
        }
    }

    std::uint8_t* out = m_slice_bytes.data();
    // The header holds its own size in the upper five bits, the quantiser, and three component
    // sizes. Alpha's size has no field: it is what remains of the slice size in the frame's table.
    out[0] = slice_header_size << 3;
    out[1] = static_cast<std::uint8_t>(m_quantiser);
    std::size_t offset = slice_header_size;
    for (int component = 0; component < 3; ++component) {
        // Each component gets a fresh writer, and finish pads to a whole byte, so the next one
        // starts on a byte boundary.
        BitWriter bits(out + offset);
        put_component(bits, m_levels.data() + static_cast<std::ptrdiff_t>(component) * blocks * 64, blocks);
        const std::size_t size = bits.finish();
        if (size > 0xffff)
            return std::unexpected(CoreError::platform("a ProRes slice came out too large"));
        put_be16(out + 2 + 2 * component, size);
        offset += size;
    }
    BitWriter bits(out + offset);
    put_alpha(bits, m_alpha.data(), 16 * alpha_width);
    offset += bits.finish();
    // The slice size table has 16-bit entries, and parts that each fit can still add up to more.
    if (offset > 0xffff)
        return std::unexpected(CoreError::platform("a ProRes slice came out too large"));
    return offset;
}

} // namespace pellix_bridge::codec::prores
