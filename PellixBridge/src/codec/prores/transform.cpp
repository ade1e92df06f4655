/*
 * Converts a macroblock to three component planes, runs an 8 × 8 DCT over the four blocks of each,
 * then scales and rounds the result into levels. The fast path converts all the pixels first, then
 * does each block in two passes over eight-lane vectors; the reference path sums each coefficient
 * straight from its definition in doubles. Both read the same block positions and DCT basis, so a
 * mistake in those tables moves both alike and a comparison will not show it. Chroma keeps its
 * full resolution, and alpha is not read.
 */
#include "codec/prores/transform.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__)
// The function is built twice and the form for the running processor is picked when the program
// loads, so callers need no test of their own.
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
// Black has luma 64 and so becomes −448; white becomes 876 − 448 = 428. Chroma already comes out
// centred on zero and needs no offset.
constexpr float luma_offset = 64.0f - 512.0f;

// Where each coded block sits in the macroblock, (x, y): luma row by row, chroma column by column.
constexpr int block_x[2][4] = {{0, 8, 0, 8}, {0, 0, 8, 8}};
constexpr int block_y[2][4] = {{0, 0, 8, 8}, {0, 8, 0, 8}};

// The orthonormal 8-point DCT-II, dct[k][n], and its transpose.
struct Basis {
    alignas(32) float dct[8][8];
    // Row n holds the weights of sample n in all eight frequencies, so one vector load serves a
    // whole row of output.
    alignas(32) float transposed[8][8];
    double exact[8][8];
};

Basis make_basis()
{
    Basis basis{};
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) {
            // The smaller factor for k = 0 gives that row unit length like the others. A flat
            // block of value c then has 8 × c as its first coefficient: 3424 for white luma of
            // 428.
            const double scale = k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8);
            basis.exact[k][n] = scale * std::cos((2 * n + 1) * k * std::numbers::pi / 16);
            basis.dct[k][n] = static_cast<float>(basis.exact[k][n]);
            basis.transposed[n][k] = basis.dct[k][n];
        }
    return basis;
}

const Basis basis = make_basis();

// Eight lanes of a row; the base level builds them from two halves.
using Floats = float __attribute__((vector_size(32)));
using Ints = std::int32_t __attribute__((vector_size(32)));
using Shorts = std::int16_t __attribute__((vector_size(16)));

struct Planes {
    Floats sample[3][16][2]; // [component][row][half]
};

} // namespace

PELLIX_PRORES_CLONES
void transform_macroblock(const std::uint8_t* rgba, std::size_t stride, const Steps& steps, MacroblockLevels& out)
{
    Planes planes;
    const Ints byte_mask = Ints{} + 0xff;
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * stride;
        for (int half = 0; half < 2; ++half) {
            Ints pixels;
            std::memcpy(&pixels, row + 32 * half, sizeof pixels);
            // Red is the low byte of the little-endian word and alpha the top one. The right
            // shifts below copy the sign bit down when alpha is 128 or more, and the mask clears
            // those copies.
            const Floats r = __builtin_convertvector(pixels & byte_mask, Floats);
            const Floats g = __builtin_convertvector((pixels >> 8) & byte_mask, Floats);
            const Floats b = __builtin_convertvector((pixels >> 16) & byte_mask, Floats);
            planes.sample[0][y][half] = yr * r + yg * g + yb * b + luma_offset;
            planes.sample[1][y][half] = ur * r + ug * g + ub * b;
            planes.sample[2][y][half] = vr * r + vg * g + vb * b;
        }
    }
    Floats transposed[8];
    Floats dct[8][8];
    for (int n = 0; n < 8; ++n) {
        std::memcpy(&transposed[n], basis.transposed[n], sizeof transposed[n]);
        // Adding to a zero vector copies the number into all eight lanes, once for the macroblock
        // instead of once for each block.
        for (int k = 0; k < 8; ++k)
            dct[k][n] = Floats{} + basis.dct[k][n];
    }
    for (int component = 0; component < 3; ++component) {
        const int kind = component == 0 ? 0 : 1;
        const float* step = component == 0 ? steps.luma : steps.chroma;
        for (int block = 0; block < 4; ++block) {
            const int half = block_x[kind][block] / 8;
            const int y0 = block_y[kind][block];
            // Rows, then columns: each pass a sum of rows scaled by one number.
            Floats rows[8];
            for (int r = 0; r < 8; ++r) {
                float source[8];
                std::memcpy(source, &planes.sample[component][y0 + r][half], sizeof source);
                // Lane u ends up as the row's frequency u: the sum of source[n] × dct[u][n] over
                // the eight samples.
                Floats sum = source[0] * transposed[0];
                for (int n = 1; n < 8; ++n)
                    sum += source[n] * transposed[n];
                rows[r] = sum;
            }
            std::int16_t* levels = out.blocks[component * 4 + block];
            // This pass mixes whole rows, so lane u of row k is the coefficient at 8 × k + u, the
            // order the multipliers are stored in.
            for (int k = 0; k < 8; ++k) {
                Floats sum = dct[k][0] * rows[0];
                for (int n = 1; n < 8; ++n)
                    sum += dct[k][n] * rows[n];
                Floats multiplier;
                std::memcpy(&multiplier, step + 8 * k, sizeof multiplier);
                const Floats scaled = sum * multiplier;
                // The conversion to integers cuts towards zero, so a half is added away from zero
                // first: 2.5 goes to 3.0 and 3, −2.5 to −3.0 and −3. std::lround in the reference
                // treats ties the same way.
                const Floats rounding = scaled < 0 ? Floats{} - 0.5f : Floats{} + 0.5f;
                // The narrowing to 16 bits does not saturate, so the multipliers must keep levels
                // within −32768 to 32767.
                const Shorts rounded = __builtin_convertvector(__builtin_convertvector(scaled + rounding, Ints), Shorts);
                std::memcpy(levels + 8 * k, &rounded, sizeof rounded);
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
                    // The colour weights are written out again here, so a change to the constants
                    // at the top has to be repeated in this expression.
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
