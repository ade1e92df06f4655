// The person model's kernels against plain loops written from the operations' definitions, on
// odd sizes, both strides and the padded borders.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vision/kernels.hpp"

namespace {

using namespace pellix_bridge::vision;

// The fixed seed makes a failing case repeat on the next run. Callers give input, weights and bias
// different seeds, so a kernel that mixed up two of these buffers would not match by chance. The
// values fall on both sides of zero, which takes sums through both branches of Relu.
std::vector<float> random_values(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& value : values)
        value = spread(generator);
    return values;
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-4 for an expected
// 0.002, 0.003 for an expected 30. The size check comes first because the loop indexes both
// vectors by the length of one. A failed ASSERT leaves only this helper, so the calling test goes
// on to its next case.
void expect_close(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index)
        ASSERT_NEAR(actual[index], expected[index], 1e-4f * std::max(1.0f, std::abs(expected[index])))
            << "at " << index;
}

float reference_activation(float value, Activation activation)
{
    if (activation == Activation::Relu)
        return value > 0 ? value : 0;
    // The clamp makes this zero up to -3 and the value itself from 3 on. Between them it bends:
    // -1.5 gives -1.5 * 1.5 / 6 = -0.375.
    if (activation == Activation::HardSwish)
        return value * std::min(std::max(value + 3, 0.0f), 6.0f) / 6;
    return value;
}

// One kernel size and one stride serve both axes. Where a case is also run depthwise, cout is
// ignored and cin is the number of output channels.
struct ConvCase {
    int height, width, cin, cout, kernel, stride;
    Activation activation;
};

// TensorFlow's SAME: ceil(in / stride) outputs, the odd padding row after.
ConvShape same_shape(const ConvCase& c, int out_channels)
{
    // The channel count is a parameter, not c.cout, so that the same case can describe a full and
    // a depthwise convolution.
    ConvShape shape;
    shape.input = {c.height, c.width, c.cin};
    shape.output = {(c.height + c.stride - 1) / c.stride, (c.width + c.stride - 1) / c.stride, out_channels};
    shape.kernel_h = shape.kernel_w = c.kernel;
    shape.stride_h = shape.stride_w = c.stride;
    // Total padding is what the last kernel position needs beyond the image. For 9 rows, kernel 3,
    // stride 2 there are 5 outputs and 4 * 2 + 3 - 9 = 2 rows, one on each side. For 8 rows there
    // are 4 outputs and 3 * 2 + 3 - 8 = 1 row. The lower bound of 0 matters when the stride
    // exceeds the kernel and the difference turns negative.
    const int pad_h = std::max((shape.output.height - 1) * c.stride + c.kernel - c.height, 0);
    const int pad_w = std::max((shape.output.width - 1) * c.stride + c.kernel - c.width, 0);
    // Integer division rounds down, so a total of 1 gives 0 before and 1 after, and a total of 3
    // gives 1 before and 2 after.
    shape.pad_top = pad_h / 2;
    shape.pad_left = pad_w / 2;
    return shape;
}

// in[y][x][c], weights[ky][kx][cin][cout]; a tap outside the image reads zero.
std::vector<float> reference_conv(const std::vector<float>& in, const ConvShape& s, const std::vector<float>& w,
    const std::vector<float>& bias, Activation activation, bool depthwise)
{
    std::vector<float> out(static_cast<std::size_t>(s.output.height * s.output.width * s.output.channels));
    for (int oy = 0; oy < s.output.height; ++oy)
        for (int ox = 0; ox < s.output.width; ++ox)
            for (int o = 0; o < s.output.channels; ++o) {
                // The sum is kept in double so that the reference adds little rounding of its own
                // to the comparison. It starts from the bias, and the activation is applied once,
                // after the last tap.
                double sum = bias[static_cast<std::size_t>(o)];
                for (int ky = 0; ky < s.kernel_h; ++ky)
                    for (int kx = 0; kx < s.kernel_w; ++kx) {
                        // Subtracting the padding moves the kernel's first tap outside the image:
                        // with pad_top 1, output row 0 reads source rows -1, 0 and 1 for a kernel
                        // of 3.
                        const int iy = oy * s.stride_h + ky - s.pad_top;
                        const int ix = ox * s.stride_w + kx - s.pad_left;
                        if (iy < 0 || ix < 0 || iy >= s.input.height || ix >= s.input.width)
                            continue;
                        const auto pixel = static_cast<std::size_t>((iy * s.input.width + ix) * s.input.channels);
                        // Depthwise output channel o reads input channel o alone, so the weights
                        // have no output dimension and the shape must have as many output channels
                        // as input channels.
                        if (depthwise) {
                            sum += in[pixel + static_cast<std::size_t>(o)]
                                * w[static_cast<std::size_t>((ky * s.kernel_w + kx) * s.input.channels + o)];
                            continue;
                        }
                        // In a full convolution each output channel sums over all input channels.
                        // The output channel varies fastest in the weights, so neighbouring
                        // weights belong to different outputs.
                        for (int c = 0; c < s.input.channels; ++c)
                            sum += in[pixel + static_cast<std::size_t>(c)]
                                * w[static_cast<std::size_t>(((ky * s.kernel_w + kx) * s.input.channels + c) * s.output.channels + o)];
                    }
                out[static_cast<std::size_t>((oy * s.output.width + ox) * s.output.channels + o)]
                    = reference_activation(static_cast<float>(sum), activation);
            }
    return out;
}

TEST(VisionKernels, PointwiseConvolutionMatchesTheDefinition)
{
    // Pixel counts that leave a tail after blocks of four; channel counts below, at and past the
    // vector width and its double.
    const std::vector<ConvCase> cases{
        {1, 1, 3, 5, 1, 1, Activation::None},
        {1, 7, 16, 24, 1, 1, Activation::Relu},
        {3, 5, 9, 33, 1, 1, Activation::HardSwish},
        {4, 4, 32, 16, 1, 1, Activation::None},
        {2, 9, 1, 8, 1, 1, Activation::Relu},
    };
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << " " << c.cin << "->" << c.cout);
        // With kernel 1 and stride 1 this gives an output of the input's size and no padding. Only
        // the reference needs the shape.
        const ConvShape shape = same_shape(c, c.cout);
        const auto in = random_values(static_cast<std::size_t>(c.height * c.width * c.cin), 1);
        const auto w = random_values(static_cast<std::size_t>(c.cin * c.cout), 2);
        const auto bias = random_values(static_cast<std::size_t>(c.cout), 3);
        std::vector<float> out(static_cast<std::size_t>(c.height * c.width * c.cout));
        // The kernel takes a pixel count in place of height and width, since no output pixel
        // depends on its neighbours. The 1x7 and 3x5 cases thus arrive as runs of 7 and 15 pixels,
        // leaving 3 over after blocks of four.
        conv_1x1(in.data(), static_cast<std::size_t>(c.height * c.width), c.cin, w.data(), bias.data(), c.cout,
            c.activation, out.data());
        expect_close(out, reference_conv(in, shape, w, bias, c.activation, false));
    }
}

TEST(VisionKernels, FullAndDepthwiseConvolutionsMatchTheDefinitionAtTheBorders)
{
    // Each case runs twice, as a full convolution from cin to cout and as a depthwise one over cin
    // channels. The 18x31 case pads its axes differently: 3 rows in all, split 1 and 2, but 4
    // columns, split 2 and 2.
    const std::vector<ConvCase> cases{
        {9, 11, 3, 16, 3, 2, Activation::HardSwish}, // the stem: odd sizes, stride 2
        {8, 8, 3, 10, 3, 2, Activation::None},       // even sizes: padding only after
        {5, 7, 2, 5, 3, 1, Activation::Relu},
        {9, 7, 13, 13, 5, 1, Activation::None},      // 5×5: two rows of padding each side
        {18, 31, 11, 11, 5, 2, Activation::HardSwish},
        {4, 3, 24, 24, 5, 1, Activation::Relu},      // an image smaller than the kernel
    };
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << "x" << c.cin << " k" << c.kernel << " s"
                                        << c.stride);
        const auto in = random_values(static_cast<std::size_t>(c.height * c.width * c.cin), 4);
        const auto bias = random_values(static_cast<std::size_t>(c.cout), 5);

        const ConvShape full = same_shape(c, c.cout);
        const auto w = random_values(static_cast<std::size_t>(c.kernel * c.kernel * c.cin * c.cout), 6);
        std::vector<float> out(static_cast<std::size_t>(full.output.height * full.output.width * c.cout));
        conv_2d(in.data(), full, w.data(), bias.data(), c.activation, out.data());
        expect_close(out, reference_conv(in, full, w, bias, c.activation, false));

        // Passing cin as the output count keeps the depthwise rule of one output per input
        // channel. The first case, 3 to 16 as a full convolution, gives 3 channels here.
        const ConvShape depthwise = same_shape(c, c.cin);
        const auto dw = random_values(static_cast<std::size_t>(c.kernel * c.kernel * c.cin), 7);
        const auto dbias = random_values(static_cast<std::size_t>(c.cin), 8);
        std::vector<float> dout(static_cast<std::size_t>(depthwise.output.height * depthwise.output.width * c.cin));
        depthwise_conv_2d(in.data(), depthwise, dw.data(), dbias.data(), c.activation, dout.data());
        expect_close(dout, reference_conv(in, depthwise, dw, dbias, c.activation, true));
    }
}

TEST(VisionKernels, SamePaddingPutsTheOddRowAfter)
{
    // The arguments are input size, output size, kernel and stride. Here 71 * 2 + 3 - 144 = 1 row
    // is needed in all, and half of it rounds down to 0.
    EXPECT_EQ(same_padding_before(144, 72, 3, 2), 0);
    // 8 * 2 + 5 - 18 = 3 rows in all, so 1 goes before and 2 after.
    EXPECT_EQ(same_padding_before(18, 9, 5, 2), 1);
    EXPECT_EQ(same_padding_before(9, 9, 5, 1), 2);
    EXPECT_EQ(same_padding_before(9, 9, 1, 1), 0);
}

TEST(VisionKernels, TransposedConvolutionScattersEveryInputPixel)
{
    struct Case {
        int height, width, cin, cout, kernel, stride, pad;
    };
    // The model's 2×2 stride 2, and a 3×3 stride 2 whose patches overlap and are cut by padding.
    const std::vector<Case> cases{{5, 7, 16, 1, 2, 2, 0}, {3, 4, 3, 2, 2, 2, 0}, {4, 5, 3, 2, 3, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << " k" << c.kernel);
        ConvShape shape;
        shape.input = {c.height, c.width, c.cin};
        // The output is set to exactly stride times the input. With the 3×3 kernel and padding 1,
        // 4 input rows scatter onto rows -1 to 7, of which 0 to 7 are kept.
        shape.output = {c.height * c.stride, c.width * c.stride, c.cout};
        shape.kernel_h = shape.kernel_w = c.kernel;
        shape.stride_h = shape.stride_w = c.stride;
        shape.pad_top = shape.pad_left = c.pad;
        const auto in = random_values(static_cast<std::size_t>(c.height * c.width * c.cin), 9);
        // The weights are laid out as [cout][ky][kx][cin], with the input channel fastest, unlike
        // the forward convolutions above.
        const auto w = random_values(static_cast<std::size_t>(c.cout * c.kernel * c.kernel * c.cin), 10);
        const auto bias = random_values(static_cast<std::size_t>(c.cout), 11);

        // Scatter: each input pixel adds its weighted patch at (y·stride − pad, x·stride − pad).
        std::vector<float> expected(static_cast<std::size_t>(shape.output.height * shape.output.width * c.cout));
        // The bias goes in once per output value before the scatter. Added along with each patch,
        // it would count twice where patches overlap. The remainder picks the channel because
        // channels are interleaved.
        for (std::size_t index = 0; index < expected.size(); ++index)
            expected[index] = bias[index % static_cast<std::size_t>(c.cout)];
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ky = 0; ky < c.kernel; ++ky)
                    for (int kx = 0; kx < c.kernel; ++kx) {
                        // With stride 2 and padding 1, input row 0 reaches output rows -1 to 1 and
                        // input row 1 reaches 1 to 3, so both add to row 1. This is why the loop
                        // accumulates with += and cannot assign.
                        const int oy = y * c.stride + ky - c.pad;
                        const int ox = x * c.stride + kx - c.pad;
                        if (oy < 0 || ox < 0 || oy >= shape.output.height || ox >= shape.output.width)
                            continue;
                        for (int o = 0; o < c.cout; ++o)
                            for (int i = 0; i < c.cin; ++i)
                                expected[static_cast<std::size_t>((oy * shape.output.width + ox) * c.cout + o)]
                                    += in[static_cast<std::size_t>((y * c.width + x) * c.cin + i)]
                                    * w[static_cast<std::size_t>(((o * c.kernel + ky) * c.kernel + kx) * c.cin + i)];
                    }
        std::vector<float> out(expected.size());
        transpose_conv_2d(in.data(), shape, w.data(), bias.data(), out.data());
        expect_close(out, expected);
    }
}

TEST(VisionKernels, HalfPixelBilinearResizeClampsAtTheEdges)
{
    // ×2 as the model does, and sizes that are no multiple of each other.
    const std::vector<std::pair<Extent, Extent>> cases{
        {{3, 5, 2}, {6, 10, 2}}, {{9, 16, 8}, {18, 32, 8}}, {{4, 4, 1}, {7, 5, 1}}, {{1, 3, 3}, {2, 6, 3}}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from.height << "x" << from.width << " -> " << to.height << "x" << to.width);
        const auto in = random_values(static_cast<std::size_t>(from.height * from.width * from.channels), 12);
        // A sample at source position (sy, sx): the four pixels around it, positions clamped to the image.
        const auto at = [&](int y, int x, int c) {
            y = std::clamp(y, 0, from.height - 1);
            x = std::clamp(x, 0, from.width - 1);
            return in[static_cast<std::size_t>((y * from.width + x) * from.channels + c)];
        };
        std::vector<float> expected;
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                for (int c = 0; c < to.channels; ++c) {
                    // Pixel centres are mapped, not corners. From 3 rows to 6, row 0 lands at
                    // -0.25 and is clamped to 0, row 1 at 0.25, and row 5 at 2.25, clamped to 2. A
                    // one-row source clamps every position to 0, so its output rows are equal.
                    const double sy = std::clamp((y + 0.5) * from.height / to.height - 0.5, 0.0, from.height - 1.0);
                    const double sx = std::clamp((x + 0.5) * from.width / to.width - 0.5, 0.0, from.width - 1.0);
                    const int y0 = static_cast<int>(std::floor(sy));
                    const int x0 = static_cast<int>(std::floor(sx));
                    const double fy = sy - y0;
                    const double fx = sx - x0;
                    expected.push_back(static_cast<float>((1 - fy) * ((1 - fx) * at(y0, x0, c) + fx * at(y0, x0 + 1, c))
                        + fy * ((1 - fx) * at(y0 + 1, x0, c) + fx * at(y0 + 1, x0 + 1, c))));
                }
        std::vector<float> out(expected.size());
        resize_bilinear(in.data(), from, to, out.data());
        expect_close(out, expected);
    }
}

TEST(VisionKernels, ElementwiseOperations)
{
    // The values include both bends of hard swish, -3 and 3, and points on either side. The
    // operations work in place, so each one gets its own copy.
    std::vector<float> values{-4.0f, -3.0f, -1.5f, 0.0f, 1.0f, 3.0f, 5.0f};
    std::vector<float> swished = values;
    hard_swish(swished);
    expect_close(swished, {0.0f, 0.0f, -0.375f, 0.0f, 2.0f / 3.0f, 3.0f, 5.0f});

    std::vector<float> rectified = values;
    relu(rectified);
    expect_close(rectified, {0, 0, 0, 0, 1, 3, 5});

    // Far logits give 0 and 1 but never a denormal, which would slow the resize that follows.
    std::vector<float> logits{-1000.0f, -85.0f, 0.0f, 2.0f, 1000.0f};
    logistic(logits);
    // An exact zero would fail here: the result must be at least the smallest normal float, yet
    // still negligible.
    EXPECT_GE(logits[0], FLT_MIN);
    EXPECT_LT(logits[0], 1e-30f);
    // e^-85 is about 1.2e-37, just above the smallest normal float, so this checks a small result
    // close to that limit.
    EXPECT_EQ(std::fpclassify(logits[1]), FP_NORMAL);
    EXPECT_FLOAT_EQ(logits[2], 0.5f);
    EXPECT_NEAR(logits[3], 1 / (1 + std::exp(-2.0)), 1e-6);
    EXPECT_FLOAT_EQ(logits[4], 1.0f);

    // Three pixels of two channels: the mean per channel, and each pixel scaled per channel.
    const std::vector<float> image{1, 10, 2, 20, 6, 60};
    std::vector<float> means(2);
    // The arguments are the pixel count, then the channel count. The means are (1 + 2 + 6) / 3 = 3
    // and (10 + 20 + 60) / 3 = 30; a kernel that ignored the interleaving would mix the two.
    mean_channels(image.data(), 3, 2, means.data());
    expect_close(means, {3, 30});
    const std::vector<float> factors{2, 0.5f};
    std::vector<float> scaled(6);
    multiply_channels(image.data(), 3, 2, factors.data(), scaled.data());
    expect_close(scaled, {2, 5, 4, 10, 12, 30});
    std::vector<float> sums(6);
    // This count is of values, not pixels: 3 pixels of 2 channels make 6. The second operand is
    // the scaled image from the step before, so the first pixel gives 1 + 2 = 3 and 10 + 5 = 15.
    add(image.data(), scaled.data(), 6, sums.data());
    expect_close(sums, {3, 15, 6, 30, 18, 90});
}

TEST(VisionKernels, HalfFloatsWidenExactly)
{
    // Every half value fits a float exactly, so the comparison has no tolerance. 0x0001 and 0x03ff
    // are the smallest and largest subnormals and 0x0400 is the smallest normal, which covers both
    // sides of the point where the exponent rule changes.
    const std::vector<std::pair<std::uint16_t, float>> cases{
        {0x0000, 0.0f}, {0x3c00, 1.0f}, {0xc000, -2.0f}, {0x3555, 0.333251953125f}, {0x7bff, 65504.0f},
        {0x0001, 0x1p-24f}, {0x03ff, 1023 * 0x1p-24f}, {0x8001, -0x1p-24f}, {0x0400, 0x1p-14f}};
    for (const auto& [half, expected] : cases)
        EXPECT_EQ(half_to_float(half), expected) << std::hex << half;
    EXPECT_TRUE(std::isinf(half_to_float(0x7c00)));
    EXPECT_LT(half_to_float(0xfc00), 0.0f);
    // NaN compares unequal to everything, itself included, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(half_to_float(0x7e00)));
    // Negative zero equals positive zero in a comparison, so only the sign bit shows that it was
    // kept.
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
}

} // namespace
