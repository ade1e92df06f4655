#include "vision/frame_scaling.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::vision {
namespace {

// The source cells output cell `index` of `outputs` covers when `inputs` cells are spread over it,
// each with the share of the output cell it fills.
template <class Share>
std::vector<std::vector<Share>> area_shares(int inputs, int outputs)
{
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(outputs));
    const double scale = static_cast<double>(inputs) / outputs;
    for (int index = 0; index < outputs; ++index) {
        const double start = index * scale;
        const double end = (index + 1) * scale;
        for (int source = static_cast<int>(std::floor(start)); source < inputs && source < end; ++source) {
            const double covered = std::min<double>(end, source + 1) - std::max<double>(start, source);
            if (covered > 1e-9)
                shares[static_cast<std::size_t>(index)].push_back(
                    Share{source, static_cast<float>(covered / scale)});
        }
    }
    return shares;
}

template <class Tap>
std::vector<Tap> bilinear_taps(int inputs, int outputs)
{
    std::vector<Tap> taps(static_cast<std::size_t>(outputs));
    const double scale = static_cast<double>(inputs) / outputs;
    for (int index = 0; index < outputs; ++index) {
        const double source = std::clamp((index + 0.5) * scale - 0.5, 0.0, static_cast<double>(inputs - 1));
        const int low = static_cast<int>(std::floor(source));
        taps[static_cast<std::size_t>(index)]
            = Tap{low, std::min(low + 1, inputs - 1), static_cast<float>(source - low)};
    }
    return taps;
}

} // namespace

FrameScaler::FrameScaler(int frame_width, int frame_height, int plane_width, int plane_height)
    : m_frame_width(frame_width)
    , m_frame_height(frame_height)
    , m_plane_width(plane_width)
    , m_plane_height(plane_height)
    , m_columns(area_shares<Share>(frame_width, plane_width))
    , m_rows(area_shares<Share>(frame_height, plane_height))
    , m_alpha_columns(bilinear_taps<Tap>(plane_width, frame_width))
    , m_alpha_rows(bilinear_taps<Tap>(plane_height, frame_height))
    , m_row_sums(static_cast<std::size_t>(plane_width) * 3 * static_cast<std::size_t>(frame_height))
{
}

void FrameScaler::to_plane(const RgbaImage& frame, std::span<float> plane)
{
    // Columns first, each frame row into plane_width sums; then rows.
    const auto width = static_cast<std::size_t>(m_plane_width);
    for (int y = 0; y < m_frame_height; ++y) {
        const std::uint8_t* row = frame.pixels + static_cast<std::size_t>(y) * frame.stride;
        float* sums = m_row_sums.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            float red = 0, green = 0, blue = 0;
            for (const Share& share : m_columns[x]) {
                const std::uint8_t* pixel = row + static_cast<std::size_t>(share.source) * 4;
                red += pixel[0] * share.weight;
                green += pixel[1] * share.weight;
                blue += pixel[2] * share.weight;
            }
            sums[3 * x] = red;
            sums[3 * x + 1] = green;
            sums[3 * x + 2] = blue;
        }
    }
    for (int y = 0; y < m_plane_height; ++y) {
        float* out = plane.data() + static_cast<std::size_t>(y) * width * 3;
        std::fill(out, out + width * 3, 0.0f);
        for (const Share& share : m_rows[static_cast<std::size_t>(y)]) {
            const float* sums = m_row_sums.data() + static_cast<std::size_t>(share.source) * width * 3;
            const float weight = share.weight * (1.0f / 255.0f);
            for (std::size_t index = 0; index < width * 3; ++index)
                out[index] += sums[index] * weight;
        }
    }
}

void FrameScaler::to_alpha(std::span<const float> probabilities, const RgbaImage& frame) const
{
    const auto width = static_cast<std::size_t>(m_plane_width);
    for (int y = 0; y < m_frame_height; ++y) {
        const Tap& row = m_alpha_rows[static_cast<std::size_t>(y)];
        const float* top = probabilities.data() + static_cast<std::size_t>(row.low) * width;
        const float* bottom = probabilities.data() + static_cast<std::size_t>(row.high) * width;
        std::uint8_t* out = frame.pixels + static_cast<std::size_t>(y) * frame.stride;
        for (int x = 0; x < m_frame_width; ++x) {
            const Tap& column = m_alpha_columns[static_cast<std::size_t>(x)];
            const float upper = top[column.low] + (top[column.high] - top[column.low]) * column.weight;
            const float lower = bottom[column.low] + (bottom[column.high] - bottom[column.low]) * column.weight;
            const float value = std::clamp(upper + (lower - upper) * row.weight, 0.0f, 1.0f);
            out[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(value * 255.0f + 0.5f);
        }
    }
}

} // namespace pellix_bridge::vision
