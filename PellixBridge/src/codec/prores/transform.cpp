#include "codec/prores/transform.hpp"

#include <array>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#define PELLIX_PRORES_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define PELLIX_PRORES_CLONES
#endif

namespace pellix_bridge::codec::prores {
namespace {

// BT.601 onto the 10-bit limited ranges, less the mid-level the transform is taken about:
// Y 64–940 and Cb/Cr 64–960, all shifted down by 512.
constexpr double luma_scale = 876.0 / 255.0;
constexpr double chroma_scale = 896.0 / 255.0;
constexpr float yr = static_cast<float>(0.299 * luma_scale), yg = static_cast<float>(0.587 * luma_scale),
                yb = static_cast<float>(0.114 * luma_scale);
constexpr float ur = static_cast<float>(-0.168736 * chroma_scale), ug = static_cast<float>(-0.331264 * chroma_scale),
                ub = static_cast<float>(0.5 * chroma_scale);
constexpr float vr = static_cast<float>(0.5 * chroma_scale), vg = static_cast<float>(-0.418688 * chroma_scale),
                vb = static_cast<float>(-0.081312 * chroma_scale);
constexpr float luma_offset = 64.0f - 512.0f;

// Where each coded block sits in the macroblock, (x, y): luma row by row, chroma column by column.
constexpr int block_x[2][4] = {{0, 8, 0, 8}, {0, 0, 8, 8}};
constexpr int block_y[2][4] = {{0, 0, 8, 8}, {0, 8, 0, 8}};

// The orthonormal 8-point DCT-II, dct[k][n], and its transpose.
struct Basis {
    alignas(32) float dct[8][8];
    alignas(32) float transposed[8][8];
    double exact[8][8];
};

Basis make_basis()
{
    Basis basis{};
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) {
            const double scale = k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8);
            basis.exact[k][n] = scale * std::cos((2 * n + 1) * k * std::numbers::pi / 16);
            basis.dct[k][n] = static_cast<float>(basis.exact[k][n]);
            basis.transposed[n][k] = basis.dct[k][n];
        }
    return basis;
}

const Basis basis = make_basis();

struct Planes {
    alignas(32) float sample[3][16][16];
};

inline std::int16_t rounded(float value)
{
    return static_cast<std::int16_t>(static_cast<int>(value + (value < 0 ? -0.5f : 0.5f)));
}

} // namespace

PELLIX_PRORES_CLONES
void transform_macroblock(const std::uint8_t* rgba, std::size_t stride, const Steps& steps, MacroblockLevels& out)
{
    Planes planes;
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < 16; ++x) {
            const float r = row[4 * x];
            const float g = row[4 * x + 1];
            const float b = row[4 * x + 2];
            planes.sample[0][y][x] = yr * r + yg * g + yb * b + luma_offset;
            planes.sample[1][y][x] = ur * r + ug * g + ub * b;
            planes.sample[2][y][x] = vr * r + vg * g + vb * b;
        }
    }
    for (int component = 0; component < 3; ++component) {
        const int kind = component == 0 ? 0 : 1;
        const float* step = component == 0 ? steps.luma : steps.chroma;
        for (int block = 0; block < 4; ++block) {
            const int x0 = block_x[kind][block];
            const int y0 = block_y[kind][block];
            // Rows, then columns: each pass a sum of rows scaled by one number, which vectorises
            // across the eight lanes of a row.
            alignas(32) float rows[8][8];
            for (int r = 0; r < 8; ++r) {
                const float* source = &planes.sample[component][y0 + r][x0];
                alignas(32) float sum[8] = {};
                for (int n = 0; n < 8; ++n) {
                    const float value = source[n];
                    for (int k = 0; k < 8; ++k)
                        sum[k] += value * basis.transposed[n][k];
                }
                for (int k = 0; k < 8; ++k)
                    rows[r][k] = sum[k];
            }
            std::int16_t* levels = out.blocks[component * 4 + block];
            for (int k = 0; k < 8; ++k) {
                alignas(32) float sum[8] = {};
                for (int n = 0; n < 8; ++n) {
                    const float weight = basis.dct[k][n];
                    for (int c = 0; c < 8; ++c)
                        sum[c] += weight * rows[n][c];
                }
                for (int c = 0; c < 8; ++c)
                    levels[k * 8 + c] = rounded(sum[c] * step[k * 8 + c]);
            }
        }
    }
}

void transform_macroblock_reference(
    const std::uint8_t* rgba, std::size_t stride, const Steps& steps, MacroblockLevels& out)
{
    for (int component = 0; component < 3; ++component) {
        const int kind = component == 0 ? 0 : 1;
        const float* step = component == 0 ? steps.luma : steps.chroma;
        for (int block = 0; block < 4; ++block) {
            double sample[8][8];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const std::uint8_t* pixel
                        = rgba + static_cast<std::size_t>(block_y[kind][block] + y) * stride + 4 * static_cast<std::size_t>(block_x[kind][block] + x);
                    const double r = pixel[0], g = pixel[1], b = pixel[2];
                    sample[y][x] = component == 0 ? luma_scale * (0.299 * r + 0.587 * g + 0.114 * b) + 64 - 512
                        : component == 1          ? chroma_scale * (-0.168736 * r - 0.331264 * g + 0.5 * b)
                                                  : chroma_scale * (0.5 * r - 0.418688 * g - 0.081312 * b);
                }
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            sum += basis.exact[v][y] * basis.exact[u][x] * sample[y][x];
                    out.blocks[component * 4 + block][v * 8 + u]
                        = static_cast<std::int16_t>(std::lround(sum * static_cast<double>(step[v * 8 + u])));
                }
        }
    }
}

} // namespace pellix_bridge::codec::prores
