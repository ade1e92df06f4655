// The frame's scaling into the person model's input and of its probabilities back into alpha,
// against plain loops in doubles written from the definitions: area averages and half-pixel
// bilinear interpolation with clamped edges.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "vision/frame_scaling.hpp"

namespace pellix_bridge::vision {
namespace {

// How much of source cell `source` output cell `index` covers, as a share of the output cell.
double coverage(int source, int index, int inputs, int outputs)
{
    const double scale = static_cast<double>(inputs) / outputs;
    const double start = index * scale;
    const double end = (index + 1) * scale;
    return std::max(0.0, std::min<double>(end, source + 1) - std::max<double>(start, source)) / scale;
}

double bilinear(const std::vector<float>& plane, int plane_width, int plane_height, int x, int y, int width, int height)
{
    const auto position = [](int index, int outputs, int inputs) {
        return std::clamp((index + 0.5) * inputs / outputs - 0.5, 0.0, inputs - 1.0);
    };
    const double px = position(x, width, plane_width);
    const double py = position(y, height, plane_height);
    const int x0 = static_cast<int>(px);
    const int y0 = static_cast<int>(py);
    const int x1 = std::min(x0 + 1, plane_width - 1);
    const int y1 = std::min(y0 + 1, plane_height - 1);
    const auto at = [&](int cx, int cy) { return static_cast<double>(plane[static_cast<std::size_t>(cy * plane_width + cx)]); };
    const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * (px - x0);
    const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * (px - x0);
    return top + (bottom - top) * (py - y0);
}

struct Sizes {
    int width, height, plane_width, plane_height;
};

TEST(FrameScaling, MatchesAreaAveragesAndBilinearAlphaAtEverySize)
{
    // The camera's usual ratio; odd sizes whose cells straddle pixels; a frame smaller than the
    // plane (each value a part of one pixel); one row and one column.
    for (const Sizes sizes : {Sizes{1280, 720, 256, 144}, Sizes{333, 187, 256, 144}, Sizes{97, 61, 256, 144},
             Sizes{7, 1, 3, 2}, Sizes{1, 9, 2, 4}}) {
        const auto [width, height, plane_width, plane_height] = sizes;
        SCOPED_TRACE(testing::Message() << width << "x" << height << " to " << plane_width << "x" << plane_height);
        const std::size_t stride = static_cast<std::size_t>(width) * 4 + 12;
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height), 7);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int channel = 0; channel < 4; ++channel)
                    pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4 + channel]
                        = static_cast<std::uint8_t>((x * 37 + y * 91 + channel * 53 + x * y) % 256);
        const std::vector<std::uint8_t> original = pixels;
        const RgbaImage frame{pixels.data(), width, height, stride};
        FrameScaler scaler(width, height, plane_width, plane_height);

        std::vector<float> plane(static_cast<std::size_t>(plane_width) * plane_height * 3, -1.0f);
        scaler.to_plane(frame, plane);
        for (int py = 0; py < plane_height; ++py)
            for (int px = 0; px < plane_width; ++px)
                for (int channel = 0; channel < 3; ++channel) {
                    // Only the pixels near the cell can cover it.
                    const int x_first = px * width / plane_width;
                    const int x_end = std::min(width, (px + 1) * width / plane_width + 1);
                    const int y_first = py * height / plane_height;
                    const int y_end = std::min(height, (py + 1) * height / plane_height + 1);
                    double expected = 0;
                    for (int y = y_first; y < y_end; ++y)
                        for (int x = x_first; x < x_end; ++x) {
                            const double share = coverage(x, px, width, plane_width) * coverage(y, py, height, plane_height);
                            if (share > 0)
                                expected += share * original[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4 + channel] / 255.0;
                        }
                    ASSERT_NEAR(plane[(static_cast<std::size_t>(py) * plane_width + px) * 3 + channel], expected, 1e-4)
                        << "plane " << px << "," << py << " channel " << channel;
                }

        // Probabilities from a ramp with a step, and beyond 0 and 1 where the model's output
        // would be clamped.
        std::vector<float> probabilities(static_cast<std::size_t>(plane_width) * plane_height);
        for (int py = 0; py < plane_height; ++py)
            for (int px = 0; px < plane_width; ++px)
                probabilities[static_cast<std::size_t>(py * plane_width + px)]
                    = -0.2f + 1.4f * static_cast<float>((px * 7 + py * 3) % 11) / 10.0f;
        scaler.to_alpha(probabilities, frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
                const double value = std::clamp(bilinear(probabilities, plane_width, plane_height, x, y, width, height), 0.0, 1.0);
                ASSERT_NEAR(pixels[at + 3], value * 255.0, 0.5 + 1e-3) << x << "," << y;
                // Straight alpha: the colours stay.
                ASSERT_EQ(pixels[at], original[at]);
                ASSERT_EQ(pixels[at + 2], original[at + 2]);
            }
        // Bytes between rows are not the frame's.
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(width) * 4], 7);
    }
}

} // namespace
} // namespace pellix_bridge::vision
