#pragma once

// The person model's float kernels, on NHWC tensors of one image (row by row, the channels of a
// pixel next to each other). The convolutions are compiled for more than one processor level and
// chosen at run time; PELLIX_VISION_PLAIN builds them for the base level only, in a namespace of
// their own so both builds can sit in one program (the benchmark compares them).

#include <cstddef>
#include <cstdint>
#include <span>

#ifdef PELLIX_VISION_PLAIN
#define PELLIX_VISION_BUILD plain
#else
#define PELLIX_VISION_BUILD dispatch
#endif

namespace pellix_bridge::vision {
inline namespace PELLIX_VISION_BUILD {

enum class Activation { None, Relu, HardSwish };

struct Extent {
    int height = 0;
    int width = 0;
    int channels = 0;
};

// TensorFlow's SAME padding: as many rows (columns) as the output needs, the odd one after.
int same_padding_before(int input, int output, int kernel, int stride);

// Output channels of a 1×1 convolution over `pixels` pixels. `weights` are [cin][cout] (input
// channel major), `bias` [cout].
void conv_1x1(const float* input, std::size_t pixels, int cin, const float* weights, const float* bias, int cout,
    Activation activation, float* output);

// A full convolution with a kernel of any size; `weights` are [kh][kw][cin][cout].
struct ConvShape {
    Extent input;
    Extent output;
    int kernel_h = 1;
    int kernel_w = 1;
    int stride_h = 1;
    int stride_w = 1;
    int pad_top = 0;
    int pad_left = 0;
};
void conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    Activation activation, float* output);

// A depthwise convolution (one filter per channel); `weights` are [kh][kw][channels]; the output
// has the input's channels.
void depthwise_conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    Activation activation, float* output);

// The 2-D transposed convolution with bias: each input pixel spreads over a kernel-sized patch of
// the output, `stride` apart, shifted up and left by the padding. `weights` are [cout][kh][kw][cin].
void transpose_conv_2d(const float* input, const ConvShape& shape, const float* weights, const float* bias,
    float* output);

void relu(std::span<float> values);
void hard_swish(std::span<float> values);
// The logit is clamped to ±80 first, so no result is a denormal (which would slow what follows).
void logistic(std::span<float> values);

void add(const float* left, const float* right, std::size_t count, float* output);
// Every pixel's channels times the same per-channel factors.
void multiply_channels(const float* input, std::size_t pixels, int channels, const float* factors, float* output);
// The mean of every channel over all pixels.
void mean_channels(const float* input, std::size_t pixels, int channels, float* output);

// Bilinear resize with half-pixel centres, edges clamped, as TensorFlow does with
// half_pixel_centers set.
void resize_bilinear(const float* input, Extent from, Extent to, float* output);

// IEEE half precision to single, subnormals, infinities and NaN included.
float half_to_float(std::uint16_t half);

} // namespace PELLIX_VISION_BUILD
} // namespace pellix_bridge::vision
