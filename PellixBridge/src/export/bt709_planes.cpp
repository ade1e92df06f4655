#include "export/bt709_planes.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

// A whole frame passes through here once more after compositing; the processor's best level is
// chosen when the module loads, as for the compositor's loops.
#if defined(__x86_64__)
#define PELLIX_CONVERSION_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PELLIX_CONVERSION_CLONES
#endif

namespace pellix_bridge::exporting {
namespace {

// Fixed point with 16 fraction bits: 219/255 and 224/255 scale full-range RGB to video range.
constexpr int fraction_bits = 16;
constexpr double scale = 1 << fraction_bits;
constexpr double kr = 0.2126;
constexpr double kb = 0.0722;
constexpr double kg = 1 - kr - kb;
constexpr double luma_span = 219.0 / 255.0;
constexpr double chroma_span = 224.0 / 255.0;

constexpr int fixed(double value)
{
    return static_cast<int>(value * scale + (value < 0 ? -0.5 : 0.5));
}

constexpr int yr = fixed(kr * luma_span);
constexpr int yg = fixed(kg * luma_span);
constexpr int yb = fixed(kb * luma_span);
constexpr double cb_divisor = 2 * (1 - kb);
constexpr double cr_divisor = 2 * (1 - kr);
constexpr int ur = fixed(-kr / cb_divisor * chroma_span);
constexpr int ug = fixed(-kg / cb_divisor * chroma_span);
constexpr int ub = fixed((1 - kb) / cb_divisor * chroma_span);
constexpr int vr = fixed((1 - kr) / cr_divisor * chroma_span);
constexpr int vg = fixed(-kg / cr_divisor * chroma_span);
constexpr int vb = fixed(-kb / cr_divisor * chroma_span);

constexpr int luma_offset = (16 << fraction_bits) + (1 << (fraction_bits - 1));
// Chroma comes from sums of four pixels: two more fraction bits.
constexpr int chroma_offset = (128 << (fraction_bits + 2)) + (1 << (fraction_bits + 1));

inline std::uint8_t luma(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 255);
    const int g = static_cast<int>((pixel >> 8) & 255);
    const int b = static_cast<int>(pixel & 255);
    return static_cast<std::uint8_t>((yr * r + yg * g + yb * b + luma_offset) >> fraction_bits);
}

// Two rows' luma, and each column's channels summed over both rows. The pointers never overlap;
// saying so lets the loop vectorise.
inline void luma_and_column_sums(const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom,
    int width, std::uint8_t* __restrict y_top, std::uint8_t* __restrict y_bottom, int* __restrict reds,
    int* __restrict greens, int* __restrict blues)
{
    for (int x = 0; x < width; ++x) {
        y_top[x] = luma(top[x]);
        y_bottom[x] = luma(bottom[x]);
        reds[x] = static_cast<int>((top[x] >> 16) & 255) + static_cast<int>((bottom[x] >> 16) & 255);
        greens[x] = static_cast<int>((top[x] >> 8) & 255) + static_cast<int>((bottom[x] >> 8) & 255);
        blues[x] = static_cast<int>(top[x] & 255) + static_cast<int>(bottom[x] & 255);
    }
}

// Each 2 × 2 block's chroma from the column sums of its two columns.
inline void block_chroma(const int* __restrict reds, const int* __restrict greens, const int* __restrict blues,
    int blocks, std::uint8_t* __restrict u, std::uint8_t* __restrict v)
{
    for (int x = 0; x < blocks; ++x) {
        const int r = reds[2 * x] + reds[2 * x + 1];
        const int g = greens[2 * x] + greens[2 * x + 1];
        const int b = blues[2 * x] + blues[2 * x + 1];
        u[x] = static_cast<std::uint8_t>((ur * r + ug * g + ub * b + chroma_offset) >> (fraction_bits + 2));
        v[x] = static_cast<std::uint8_t>((vr * r + vg * g + vb * b + chroma_offset) >> (fraction_bits + 2));
    }
}

} // namespace

// Columns first, then blocks: both passes read memory in order, so they vectorise where one pass
// over 2 × 2 blocks does not.
PELLIX_CONVERSION_CLONES void convert_to_bt709(const compositor::Canvas& canvas, const Yuv420Planes& planes)
{
    const int width = canvas.width();
    std::vector<int> columns(static_cast<std::size_t>(3 * width));
    int* reds = columns.data();
    int* greens = reds + width;
    int* blues = greens + width;
    for (int y = 0; y + 1 < canvas.height(); y += 2) {
        std::uint8_t* y_top = planes.y + static_cast<std::ptrdiff_t>(y) * planes.y_stride;
        luma_and_column_sums(canvas.row(y), canvas.row(y + 1), width, y_top, y_top + planes.y_stride, reds, greens, blues);
        block_chroma(reds, greens, blues, width / 2, planes.u + static_cast<std::ptrdiff_t>(y / 2) * planes.u_stride,
            planes.v + static_cast<std::ptrdiff_t>(y / 2) * planes.v_stride);
    }
}

} // namespace pellix_bridge::exporting
