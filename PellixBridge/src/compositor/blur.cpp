/*
 * Approximates a Gaussian with repeated box averages over the rows and then the columns of a
 * canvas, in place. The sigma is first turned into three odd box widths, and each width drives one
 * pass in both directions. A running sum makes the cost of a pixel independent of the radius. The
 * four premultiplied channels get the same weights and rounding, so colour that starts no greater
 * than alpha stays so.
 */
#include "compositor/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pellix_bridge::compositor {
namespace {

constexpr int box_passes = 3;

// Widths of the boxes whose repeated blur has the variance of the Gaussian.
std::array<int, box_passes> box_widths(double sigma)
{
    // Odd widths keep a box centred on its pixel. For sigma 5 the ideal is √101 ≈ 10.05, which
    // gives 9 and 11; lower_count is −60 / −40 = 1.5, rounded to 2, so the boxes are 9, 9 and 11.
    const double ideal = std::sqrt(12 * sigma * sigma / box_passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double lower_count = (12 * sigma * sigma - box_passes * lower * lower - 4 * box_passes * lower - 3 * box_passes)
        / (-4.0 * lower - 4);
    const auto count = static_cast<int>(std::lround(lower_count));
    std::array<int, box_passes> widths{};
    for (int i = 0; i < box_passes; ++i)
        widths[static_cast<std::size_t>(i)] = i < count ? lower : upper;
    return widths;
}

// One box pass over `count` pixels `step` apart, through `line` as scratch.
void box_line(std::uint32_t* first, int count, int step, int radius, BlurEdge edge, std::vector<std::uint32_t>& line)
{
    // The copy is needed because the results overwrite pixels that the window still has to
    // subtract later.
    line.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        line[static_cast<std::size_t>(i)] = first[static_cast<std::ptrdiff_t>(i) * step];
    const auto at = [&](int i) -> std::uint32_t {
        if (i >= 0 && i < count)
            return line[static_cast<std::size_t>(i)];
        if (edge == BlurEdge::Transparent)
            return 0;
        return line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))];
    };
    std::array<std::uint32_t, 4> sum{};
    const auto add = [&](std::uint32_t pixel, int sign) {
        // A sign of −1 wraps to the largest unsigned value, and the wrapping product and sum then
        // subtract exactly, as the true total is not negative.
        const Channels c = channels_of(pixel);
        sum[0] += static_cast<std::uint32_t>(sign) * c.a;
        sum[1] += static_cast<std::uint32_t>(sign) * c.r;
        sum[2] += static_cast<std::uint32_t>(sign) * c.g;
        sum[3] += static_cast<std::uint32_t>(sign) * c.b;
    };
    for (int i = -radius; i <= radius; ++i)
        add(at(i), 1);
    const std::uint32_t width = 2 * static_cast<std::uint32_t>(radius) + 1;
    // Half the width rounds the division to nearest: with width 9, a sum of 13 gives 1 and 14
    // gives 2.
    const std::uint32_t half = width / 2;
    for (int i = 0; i < count; ++i) {
        first[static_cast<std::ptrdiff_t>(i) * step] = pixel_of(
            {(sum[0] + half) / width, (sum[1] + half) / width, (sum[2] + half) / width, (sum[3] + half) / width});
        // The window moves from centre i to i + 1: one pixel enters on the right and the leftmost
        // one leaves.
        add(at(i + radius + 1), 1);
        add(at(i - radius), -1);
    }
}

} // namespace

void gaussian_blur(Canvas& image, double sigma, BlurEdge edge)
{
    if (!std::isfinite(sigma) || sigma < 0.5 || image.empty())
        return;
    // Beyond the picture's own size a wider blur changes nothing that could be seen, and the boxes
    // stay small enough to count in.
    sigma = std::min(sigma, static_cast<double>(std::max(image.width(), image.height())));
    std::vector<std::uint32_t> line;
    for (const int width : box_widths(sigma)) {
        const int radius = (width - 1) / 2;
        for (int y = 0; y < image.height(); ++y)
            box_line(image.row(y), image.width(), 1, radius, edge, line);
        // Neighbours in a column are one stride apart, counted in pixels.
        for (int x = 0; x < image.width(); ++x)
            box_line(image.row(0) + x, image.height(), image.stride(), radius, edge, line);
    }
}

} // namespace pellix_bridge::compositor
