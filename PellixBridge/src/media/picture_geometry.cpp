/*
 * Resizes and reorients pictures of three bytes per pixel. lanczos_scaled builds one weight table
 * per axis with taps_for, filters the rows across into a float buffer and then combines those rows
 * downwards into bytes. fitted_size works out a target size, and upright moves pixels according to
 * an orientation code. The functions share no state, and the picture passed in is not changed for
 * the caller.
 */
#include "media/picture_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pellix_bridge::media {
namespace {

constexpr double lanczos_lobes = 3.0;

// The product sin(pi x) / (pi x) * sin(pi x / 3) / (pi x / 3). The formula divides by x squared,
// so x = 0 is answered separately with its limit, 1; from 3 outwards the weight is 0.
double lanczos(double x)
{
    if (x == 0.0)
        return 1.0;
    if (std::abs(x) >= lanczos_lobes)
        return 0.0;
    const double pi_x = std::numbers::pi * x;
    return lanczos_lobes * std::sin(pi_x) * std::sin(pi_x / lanczos_lobes) / (pi_x * pi_x);
}

// For each output position along one axis, its first input index and normalised weights.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    // One row of `width` slots per output position, so position n starts at n * width; slots
    // beyond its count stay 0.
    std::vector<float> weights;
    int width = 0;
};

// Both lengths must be above 0. Shrinking 8 pixels to 4 gives scale 2, support 6 and 13 slots per
// position. Enlarging 4 to 8 gives scale 0.5, but stretch stays 1 and support 3, with 7 slots.
Taps taps_for(int input, int output)
{
    const double scale = static_cast<double>(input) / output;
    const double support = lanczos_lobes * std::max(scale, 1.0);
    const double stretch = std::max(scale, 1.0);
    Taps taps;
    taps.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    taps.first.resize(static_cast<std::size_t>(output));
    taps.count.resize(static_cast<std::size_t>(output));
    taps.weights.assign(static_cast<std::size_t>(output) * static_cast<std::size_t>(taps.width), 0.0F);
    for (int out = 0; out < output; ++out) {
        // Maps the middle of an output pixel to input coordinates: at scale 2, output 0 covers
        // inputs 0 and 1, and its centre is 0.5 * 2 - 0.5 = 0.5.
        const double centre = (out + 0.5) * scale - 0.5;
        // Taps outside the picture are cut off. With 8 inputs, centre 0.5 and support 6, the range
        // -5 to 6 becomes 0 to 6.
        const int first = std::max(0, static_cast<int>(std::ceil(centre - support)));
        const int last = std::min(input - 1, static_cast<int>(std::floor(centre + support)));
        const int count = std::min(last - first + 1, taps.width);
        double total = 0;
        float* weights = &taps.weights[static_cast<std::size_t>(out) * static_cast<std::size_t>(taps.width)];
        for (int tap = 0; tap < count; ++tap) {
            const double weight = lanczos((first + tap - centre) / stretch);
            weights[tap] = static_cast<float>(weight);
            total += weight;
        }
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its brightness,
        // even at an edge where taps were cut off.
        for (int tap = 0; tap < count && total != 0.0; ++tap)
            weights[tap] = static_cast<float>(weights[tap] / total);
        taps.first[static_cast<std::size_t>(out)] = first;
        taps.count[static_cast<std::size_t>(out)] = count;
    }
    return taps;
}

// Lanczos weights can be negative, so a sum beside a sharp edge may land below 0 or above 255;
// without the clamp the cast would wrap it round.
std::uint8_t to_byte(float value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

PictureSize fitted_size(PictureSize size, int max_side)
{
    const int longest = std::max(size.width, size.height);
    if (longest <= max_side)
        return size;
    // For 4000 x 3000 and a limit of 1000 the scale is 0.25, which gives 1000 x 750. A 4000 x 1
    // strip would round to height 0 and is held at 1.
    const double scale = static_cast<double>(max_side) / longest;
    return PictureSize{
        std::max(1, static_cast<int>(std::lround(size.width * scale))),
        std::max(1, static_cast<int>(std::lround(size.height * scale))),
    };
}

Picture lanczos_scaled(const Picture& picture, PictureSize size)
{
    if (size.width == picture.width && size.height == picture.height)
        return picture;
    const Taps across = taps_for(picture.width, size.width);
    const Taps down = taps_for(picture.height, size.height);

    // Rows first, kept in float so the second pass rounds only once.
    const std::size_t mid_row = static_cast<std::size_t>(size.width) * 3;
    // The buffer between the passes has the new width but still the old height.
    std::vector<float> mid(mid_row * static_cast<std::size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row) {
        const std::uint8_t* in = picture.rgb.data() + static_cast<std::size_t>(row) * picture.row_bytes();
        float* out = mid.data() + static_cast<std::size_t>(row) * mid_row;
        for (int x = 0; x < size.width; ++x) {
            const float* weights = &across.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(across.width)];
            const std::uint8_t* source = in + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 3;
            float red = 0, green = 0, blue = 0;
            for (int tap = 0; tap < across.count[static_cast<std::size_t>(x)]; ++tap) {
                red += weights[tap] * source[tap * 3];
                green += weights[tap] * source[tap * 3 + 1];
                blue += weights[tap] * source[tap * 3 + 2];
            }
            out[x * 3] = red;
            out[x * 3 + 1] = green;
            out[x * 3 + 2] = blue;
        }
    }

    Picture scaled{size.width, size.height, {}};
    scaled.rgb.resize(scaled.row_bytes() * static_cast<std::size_t>(size.height));
    std::vector<float> sums(mid_row);
    for (int y = 0; y < size.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0F);
        const float* weights = &down.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(down.width)];
        // Each tap adds a whole middle row, times its weight, to the sums, so all columns of one
        // output row are finished together.
        for (int tap = 0; tap < down.count[static_cast<std::size_t>(y)]; ++tap) {
            const float* in = mid.data() + static_cast<std::size_t>(down.first[static_cast<std::size_t>(y)] + tap) * mid_row;
            for (std::size_t index = 0; index < mid_row; ++index)
                sums[index] += weights[tap] * in[index];
        }
        std::uint8_t* out = scaled.rgb.data() + static_cast<std::size_t>(y) * scaled.row_bytes();
        for (std::size_t index = 0; index < mid_row; ++index)
            out[index] = to_byte(sums[index]);
    }
    return scaled;
}

Picture upright(Picture picture, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return picture;
    const int width = picture.width;
    const int height = picture.height;
    // Codes 5 to 8 swap the axes, so the stored height becomes the width; the number of pixels
    // stays the same.
    const bool turned = orientation >= 5;
    Picture result{turned ? height : width, turned ? width : height, {}};
    result.rgb.resize(picture.rgb.size());
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            // The stored pixel each shown pixel comes from.
            int from_x = x;
            int from_y = y;
            // Example for 6 with a stored picture 3 wide and 2 high: the result is 2 wide and 3
            // high, and its top-left pixel comes from x 0, y 1, the stored bottom-left corner.
            switch (orientation) {
            case 2: from_x = width - 1 - x; break;
            case 3: from_x = width - 1 - x; from_y = height - 1 - y; break;
            case 4: from_y = height - 1 - y; break;
            case 5: from_x = y; from_y = x; break;
            case 6: from_x = y; from_y = height - 1 - x; break;
            case 7: from_x = width - 1 - y; from_y = height - 1 - x; break;
            case 8: from_x = width - 1 - y; from_y = x; break;
            default: break;
            }
            const std::uint8_t* in = picture.rgb.data() + (static_cast<std::size_t>(from_y) * width + from_x) * 3;
            std::uint8_t* out = result.rgb.data() + (static_cast<std::size_t>(y) * result.width + x) * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return result;
}

} // namespace pellix_bridge::media
