/*
 * Computes neural network layers on arrays owned by the caller, with no state kept between calls.
 * The convolutions start each output value at its bias and add the weighted inputs; those that
 * take an activation apply it in place once the sums are complete. Their input and output must not
 * overlap, since outputs are written while inputs are still being read. Sizes are not checked
 * here, so the caller has to pass shapes, padding and weight layouts that agree.
 */
#include "vision/kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "vision/processor_levels.hpp"

// The convolutions hold most of the work. Eight floats a vector: on the base level the compiler
// splits each into two halves.

namespace pellix_bridge::vision {
inline namespace PELLIX_VISION_BUILD {
namespace {

using Vector = float __attribute__((vector_size(32)));
// The same type read and written at any float position: loads and stores need no alignment, and
// floats may be accessed through it.
using UnalignedVector = float __attribute__((vector_size(32), aligned(4)));
constexpr int lanes = 8;

// Touches eight floats from the pointer on, so the loops first check that channel + lanes stays
// within the channel count.
#define PELLIX_LOAD(pointer) (*reinterpret_cast<const UnalignedVector*>(pointer))
#define PELLIX_STORE(pointer, value) (*reinterpret_cast<UnalignedVector*>(pointer) = (value))

// Hard-swish is value × clamp(value + 3, 0, 6) / 6: at −3 and below it gives zero, 1 gives 4 / 6 ≈
// 0.667, and from 3 on the value comes through but for rounding.
float activate(float value, Activation activation)
{
    switch (activation) {
    case Activation::Relu:
        return std::max(value, 0.0f);
    case Activation::HardSwish:
        return value * std::clamp(value + 3.0f, 0.0f, 6.0f) * (1.0f / 6.0f);
    case Activation::None:
        break;
    }
    return value;
}

// Meant for finished sums: applied to a partial sum, it would bend values that later terms still
// change. None leaves the array as it is.
void activate_all(float* values, std::size_t count, Activation activation)
{
    if (activation == Activation::Relu)
        relu({values, count});
    else if (activation == Activation::HardSwish)
        hard_swish({values, count});
}

bool inside(int value, int limit)
{
    return value >= 0 && value < limit;
}

} // namespace

// total is how far the last kernel position reaches past the input. From 144 rows to 72 with
// kernel 3 and stride 2 it is 71 × 2 + 3 − 144 = 1, so 0 rows go before. A kernel shorter than the
// stride can make it negative, hence the floor at 0.
int same_padding_before(int input, int output, int kernel, int stride)
{
    const int total = std::max((output - 1) * stride + kernel - input, 0);
    return total / 2;
}

// Each input value is multiplied with a whole weight row of cout values, so neighbouring output
// channels advance together and no sum across a vector is needed. Ten pixels go as 4 + 4 and two
// single ones; 27 output channels in a block of four go as 16 + 8 and three single ones.
PELLIX_VISION_CLONES
void conv_1x1(const float* input, std::size_t pixels, int cin, const float* weights, const float* bias, int cout,
    Activation activation, float* output)
{
    const std::size_t in_step = static_cast<std::size_t>(cin);
    const std::size_t out_step = static_cast<std::size_t>(cout);
    std::size_t pixel = 0;
    // Four pixels by sixteen output channels at a time: eight accumulators stay in registers while
    // the input channels stream past.
    for (; pixel + 4 <= pixels; pixel += 4) {
        const float* in0 = input + pixel * in_step;
        const float* in1 = in0 + in_step;
        const float* in2 = in1 + in_step;
        const float* in3 = in2 + in_step;
        float* out = output + pixel * out_step;
        int channel = 0;
        for (; channel + 2 * lanes <= cout; channel += 2 * lanes) {
            const Vector bias_low = PELLIX_LOAD(bias + channel);
            const Vector bias_high = PELLIX_LOAD(bias + channel + lanes);
            Vector a0 = bias_low, b0 = bias_high, a1 = bias_low, b1 = bias_high;
            Vector a2 = bias_low, b2 = bias_high, a3 = bias_low, b3 = bias_high;
            for (int c = 0; c < cin; ++c) {
                const float* row = weights + static_cast<std::size_t>(c) * out_step + channel;
                const Vector low = PELLIX_LOAD(row);
                const Vector high = PELLIX_LOAD(row + lanes);
                a0 += in0[c] * low;
                b0 += in0[c] * high;
                a1 += in1[c] * low;
                b1 += in1[c] * high;
                a2 += in2[c] * low;
                b2 += in2[c] * high;
                a3 += in3[c] * low;
                b3 += in3[c] * high;
            }
            PELLIX_STORE(out + channel, a0);
            PELLIX_STORE(out + channel + lanes, b0);
            PELLIX_STORE(out + out_step + channel, a1);
            PELLIX_STORE(out + out_step + channel + lanes, b1);
            PELLIX_STORE(out + 2 * out_step + channel, a2);
            PELLIX_STORE(out + 2 * out_step + channel + lanes, b2);
            PELLIX_STORE(out + 3 * out_step + channel, a3);
            PELLIX_STORE(out + 3 * out_step + channel + lanes, b3);
        }
        // Runs at most once, as fewer than sixteen channels are left here.
        for (; channel + lanes <= cout; channel += lanes) {
            const Vector start = PELLIX_LOAD(bias + channel);
            Vector a0 = start, a1 = start, a2 = start, a3 = start;
            for (int c = 0; c < cin; ++c) {
                const Vector w = PELLIX_LOAD(weights + static_cast<std::size_t>(c) * out_step + channel);
                a0 += in0[c] * w;
                a1 += in1[c] * w;
                a2 += in2[c] * w;
                a3 += in3[c] * w;
            }
            PELLIX_STORE(out + channel, a0);
            PELLIX_STORE(out + out_step + channel, a1);
            PELLIX_STORE(out + 2 * out_step + channel, a2);
            PELLIX_STORE(out + 3 * out_step + channel, a3);
        }
        // The last cout % 8 channels, where a vector load would run past the end of bias.
        for (; channel < cout; ++channel) {
            const float* ins[4] = {in0, in1, in2, in3};
            for (int k = 0; k < 4; ++k) {
                float sum = bias[channel];
                for (int c = 0; c < cin; ++c)
                    sum += ins[k][c] * weights[static_cast<std::size_t>(c) * out_step + channel];
                out[static_cast<std::size_t>(k) * out_step + channel] = sum;
            }
        }
        activate_all(out, 4 * out_step, activation);
    }
    // Up to three pixels left over; the block above would read and write beyond them.
    for (; pixel < pixels; ++pixel) {
        const float* in = input + pixel * in_step;
        float* out = output + pixel * out_step;
        int channel = 0;
        for (; channel + lanes <= cout; channel += lanes) {
            Vector sum = PELLIX_LOAD(bias + channel);
            for (int c = 0; c < cin; ++c)
                sum += in[c] * PELLIX_LOAD(weights + static_cast<std::size_t>(c) * out_step + channel);
            PELLIX_STORE(out + channel, sum);
        }
        for (; channel < cout; ++channel) {
            float sum = bias[channel];
            for (int c = 0; c < cin; ++c)
                sum += in[c] * weights[static_cast<std::size_t>(c) * out_step + channel];
            out[channel] = sum;
        }
        activate_all(out, out_step, activation);
    }
}

// Each kernel tap inside the image adds its cin × cout weight block to the output pixel. The
// running sums live in the output array itself, so the activation waits until the last tap.
PELLIX_VISION_CLONES
void conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    Activation activation, float* output)
{
    const int cin = shape.input.channels;
    const int cout = shape.output.channels;
    for (int oy = 0; oy < shape.output.height; ++oy) {
        for (int ox = 0; ox < shape.output.width; ++ox) {
            float* out = output + (static_cast<std::size_t>(oy) * shape.output.width + ox) * cout;
            std::copy(bias, bias + cout, out);
            for (int ky = 0; ky < shape.kernel_h; ++ky) {
                const int iy = oy * shape.stride_h - shape.pad_top + ky;
                // Leaving out taps beyond the image equals padding with zeros: with pad_top 1,
                // output row 0 and ky 0 give iy = −1.
                if (!inside(iy, shape.input.height))
                    continue;
                for (int kx = 0; kx < shape.kernel_w; ++kx) {
                    const int ix = ox * shape.stride_w - shape.pad_left + kx;
                    if (!inside(ix, shape.input.width))
                        continue;
                    const float* in = input + (static_cast<std::size_t>(iy) * shape.input.width + ix) * cin;
                    // The weight block of this tap; its rows run over the output channels, so one
                    // input value updates eight of them at once.
                    const float* tap = weights + (static_cast<std::size_t>(ky) * shape.kernel_w + kx) * cin * cout;
                    for (int c = 0; c < cin; ++c) {
                        const float value = in[c];
                        const float* row = tap + static_cast<std::size_t>(c) * cout;
                        int channel = 0;
                        for (; channel + lanes <= cout; channel += lanes)
                            PELLIX_STORE(out + channel, PELLIX_LOAD(out + channel) + value * PELLIX_LOAD(row + channel));
                        for (; channel < cout; ++channel)
                            out[channel] += value * row[channel];
                    }
                }
            }
            activate_all(out, static_cast<std::size_t>(cout), activation);
        }
    }
}

// Channels never mix, so a vector holds eight channels of one pixel and the kernel window is
// summed into it. The window is cut to the image beforehand instead of testing each tap as conv_2d
// does.
PELLIX_VISION_CLONES
void depthwise_conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    Activation activation, float* output)
{
    const int channels = shape.input.channels;
    for (int oy = 0; oy < shape.output.height; ++oy) {
        const int top = oy * shape.stride_h - shape.pad_top;
        // The kernel rows that meet the image. For 10 input rows, kernel 3, stride 1 and pad 1,
        // output row 0 has top −1 and uses ky 1 to 2; output row 9 has top 8 and uses ky 0 to 1.
        const int ky_first = std::max(0, -top);
        const int ky_last = std::min(shape.kernel_h, shape.input.height - top);
        for (int ox = 0; ox < shape.output.width; ++ox) {
            const int left = ox * shape.stride_w - shape.pad_left;
            const int kx_first = std::max(0, -left);
            const int kx_last = std::min(shape.kernel_w, shape.input.width - left);
            float* out = output + (static_cast<std::size_t>(oy) * shape.output.width + ox) * channels;
            int channel = 0;
            for (; channel + lanes <= channels; channel += lanes) {
                Vector sum = PELLIX_LOAD(bias + channel);
                for (int ky = ky_first; ky < ky_last; ++ky) {
                    // Signed, since top and left can be negative; adding ky and kx_first brings
                    // the position back into the image.
                    const float* in_row = input
                        + (static_cast<std::ptrdiff_t>(top + ky) * shape.input.width + left + kx_first) * channels
                        + channel;
                    const float* w_row
                        = weights + (static_cast<std::size_t>(ky) * shape.kernel_w + kx_first) * channels + channel;
                    for (int kx = 0; kx < kx_last - kx_first; ++kx)
                        sum += PELLIX_LOAD(in_row + static_cast<std::size_t>(kx) * channels)
                            * PELLIX_LOAD(w_row + static_cast<std::size_t>(kx) * channels);
                }
                PELLIX_STORE(out + channel, sum);
            }
            for (; channel < channels; ++channel) {
                float sum = bias[channel];
                for (int ky = ky_first; ky < ky_last; ++ky)
                    for (int kx = kx_first; kx < kx_last; ++kx)
                        sum += input[(static_cast<std::ptrdiff_t>(top + ky) * shape.input.width + (left + kx)) * channels
                                   + channel]
                            * weights[(static_cast<std::size_t>(ky) * shape.kernel_w + kx) * channels + channel];
                out[channel] = sum;
            }
            activate_all(out, static_cast<std::size_t>(channels), activation);
        }
    }
}

// Works back from each output pixel to the inputs that reach it, so a pixel is finished before the
// next begins. With output channels outermost in the weights, the cin weights of one sum lie side
// by side.
void transpose_conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    float* output)
{
    const int cin = shape.input.channels;
    const int cout = shape.output.channels;
    for (int oy = 0; oy < shape.output.height; ++oy) {
        for (int ox = 0; ox < shape.output.width; ++ox) {
            float* out = output + (static_cast<std::size_t>(oy) * shape.output.width + ox) * cout;
            std::copy(bias, bias + cout, out);
            // The input pixels whose patch covers this output pixel: iy * stride + ky - pad = oy.
            for (int ky = 0; ky < shape.kernel_h; ++ky) {
                // With stride 2, kernel 2, no padding and oy 3, ky 0 leaves row 3, which is no
                // multiple of 2, and ky 1 leaves row 2, so input row 1. The sign is tested too,
                // because −2 % 2 is also 0.
                const int row = oy + shape.pad_top - ky;
                if (row < 0 || row % shape.stride_h != 0 || row / shape.stride_h >= shape.input.height)
                    continue;
                const int iy = row / shape.stride_h;
                for (int kx = 0; kx < shape.kernel_w; ++kx) {
                    const int column = ox + shape.pad_left - kx;
                    if (column < 0 || column % shape.stride_w != 0 || column / shape.stride_w >= shape.input.width)
                        continue;
                    const int ix = column / shape.stride_w;
                    const float* in = input + (static_cast<std::size_t>(iy) * shape.input.width + ix) * cin;
                    for (int o = 0; o < cout; ++o) {
                        const float* w = weights
                            + ((static_cast<std::size_t>(o) * shape.kernel_h + ky) * shape.kernel_w + kx) * cin;
                        float sum = 0;
                        for (int c = 0; c < cin; ++c)
                            sum += in[c] * w[c];
                        out[o] += sum;
                    }
                }
            }
        }
    }
}

void relu(std::span<float> values)
{
    for (float& value : values)
        value = std::max(value, 0.0f);
}

void hard_swish(std::span<float> values)
{
    for (float& value : values)
        value = activate(value, Activation::HardSwish);
}

// At the limits exp(80) ≈ 5.5e34 still fits a single float, so −80 ends near 1.8e−35, while 80
// rounds to 1.
void logistic(std::span<float> values)
{
    for (float& value : values)
        value = 1.0f / (1.0f + std::exp(-std::clamp(value, -80.0f, 80.0f)));
}

// No broadcasting: both operands hold count values. Each index is read before it is written, so
// output may be one of the operands.
void add(const float* left, const float* right, std::size_t count, float* output)
{
    for (std::size_t index = 0; index < count; ++index)
        output[index] = left[index] + right[index];
}

void multiply_channels(const float* input, std::size_t pixels, int channels, const float* factors, float* output)
{
    const auto step = static_cast<std::size_t>(channels);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel)
        for (std::size_t channel = 0; channel < step; ++channel)
            output[pixel * step + channel] = input[pixel * step + channel] * factors[channel];
}

// Sums in double, because a long sum in single precision would lose low bits; a 256×144 plane has
// 36,864 pixels. With zero pixels the divisor becomes 1 and the means are 0.
void mean_channels(const float* input, std::size_t pixels, int channels, float* output)
{
    const auto step = static_cast<std::size_t>(channels);
    std::vector<double> sums(step, 0.0);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel)
        for (std::size_t channel = 0; channel < step; ++channel)
            sums[channel] += input[pixel * step + channel];
    for (std::size_t channel = 0; channel < step; ++channel)
        output[channel] = static_cast<float>(sums[channel] / static_cast<double>(std::max<std::size_t>(pixels, 1)));
}

// Column taps depend only on x, so they are worked out once and reused for each row. The channel
// count is read from `from` alone, and the output is laid out with it.
void resize_bilinear(const float* input, Extent from, Extent to, float* output)
{
    const auto channels = static_cast<std::size_t>(from.channels);
    const float scale_y = static_cast<float>(from.height) / static_cast<float>(to.height);
    const float scale_x = static_cast<float>(from.width) / static_cast<float>(to.width);
    struct Tap {
        int low;
        int high;
        float weight;
    };
    const auto tap = [](int position, float scale, int size) {
        // Stretching 2 columns to 4 gives scale 0.5. Position 1 reads at 1.5 × 0.5 − 0.5 = 0.25,
        // between columns 0 and 1; position 0 reads at −0.25 and clamps to column 0; position 3
        // reads at 1.25, where high clamps to column 1.
        const float source = (static_cast<float>(position) + 0.5f) * scale - 0.5f;
        const float floor = std::floor(source);
        const int low = std::max(static_cast<int>(floor), 0);
        const int high = std::min(static_cast<int>(std::ceil(source)), size - 1);
        // Below the first centre the weight is taken from the clamped low index, as TensorFlow does;
        // both taps are then the same pixel.
        return Tap{low, high, source - static_cast<float>(low)};
    };
    std::vector<Tap> columns(static_cast<std::size_t>(to.width));
    for (int x = 0; x < to.width; ++x)
        columns[static_cast<std::size_t>(x)] = tap(x, scale_x, from.width);
    for (int y = 0; y < to.height; ++y) {
        const Tap row = tap(y, scale_y, from.height);
        const float* top = input + static_cast<std::size_t>(row.low) * from.width * channels;
        const float* bottom = input + static_cast<std::size_t>(row.high) * from.width * channels;
        float* out = output + static_cast<std::size_t>(y) * to.width * channels;
        for (int x = 0; x < to.width; ++x) {
            const Tap& column = columns[static_cast<std::size_t>(x)];
            const std::size_t left = static_cast<std::size_t>(column.low) * channels;
            const std::size_t right = static_cast<std::size_t>(column.high) * channels;
            for (std::size_t c = 0; c < channels; ++c) {
                const float upper = top[left + c] + (top[right + c] - top[left + c]) * column.weight;
                const float lower = bottom[left + c] + (bottom[right + c] - bottom[left + c]) * column.weight;
                out[static_cast<std::size_t>(x) * channels + c] = upper + (lower - upper) * row.weight;
            }
        }
    }
}

// Moves the sign to bit 31, widens the mantissa from 10 to 23 bits and rebases the exponent by 127
// − 15 = 112. For 0x3c00 the exponent 15 becomes 127 and the mantissa is 0, which is 1.0.
float half_to_float(std::uint16_t half)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1fu;
    const std::uint32_t mantissa = half & 0x3ffu;
    // Infinity, or NaN when the mantissa is not zero; adding 112 would turn these into ordinary
    // numbers.
    if (exponent == 0x1f)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    if (exponent != 0)
        return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
    // Zero and the subnormals: mantissa × 2^-24, exact in single precision.
    const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
    // Negation keeps the sign of zero, so 0x8000 gives −0.0.
    return sign != 0 ? -magnitude : magnitude;
}

} // namespace PELLIX_VISION_BUILD
} // namespace pellix_bridge::vision
