#include "export/bt709_planes.hpp"

#include <cmath>
#include <cstddef>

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

} // namespace

void convert_to_bt709(const compositor::Canvas& canvas, const Yuv420Planes& planes)
{
    const int width = canvas.width();
    for (int y = 0; y + 1 < canvas.height(); y += 2) {
        const std::uint32_t* top = canvas.row(y);
        const std::uint32_t* bottom = canvas.row(y + 1);
        std::uint8_t* y_top = planes.y + static_cast<std::ptrdiff_t>(y) * planes.y_stride;
        std::uint8_t* y_bottom = y_top + planes.y_stride;
        std::uint8_t* u = planes.u + static_cast<std::ptrdiff_t>(y / 2) * planes.u_stride;
        std::uint8_t* v = planes.v + static_cast<std::ptrdiff_t>(y / 2) * planes.v_stride;
        for (int x = 0; x < width; ++x) {
            y_top[x] = luma(top[x]);
            y_bottom[x] = luma(bottom[x]);
        }
        for (int x = 0; x + 1 < width; x += 2) {
            const std::uint32_t p[4] = {top[x], top[x + 1], bottom[x], bottom[x + 1]};
            int r = 0;
            int g = 0;
            int b = 0;
            for (const std::uint32_t pixel : p) {
                r += static_cast<int>((pixel >> 16) & 255);
                g += static_cast<int>((pixel >> 8) & 255);
                b += static_cast<int>(pixel & 255);
            }
            u[x / 2] = static_cast<std::uint8_t>((ur * r + ug * g + ub * b + chroma_offset) >> (fraction_bits + 2));
            v[x / 2] = static_cast<std::uint8_t>((vr * r + vg * g + vb * b + chroma_offset) >> (fraction_bits + 2));
        }
    }
}

} // namespace pellix_bridge::exporting
