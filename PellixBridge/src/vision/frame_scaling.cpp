#include "vision/frame_scaling.hpp"

#include <algorithm>
#include <cmath>

#include "vision/processor_levels.hpp"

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

std::vector<AlphaTap> bilinear_taps(int inputs, int outputs)
{
    std::vector<AlphaTap> taps(static_cast<std::size_t>(outputs));
    const double scale = static_cast<double>(inputs) / outputs;
    for (int index = 0; index < outputs; ++index) {
        const double source = std::clamp((index + 0.5) * scale - 0.5, 0.0, static_cast<double>(inputs - 1));
        const int low = static_cast<int>(std::floor(source));
        taps[static_cast<std::size_t>(index)]
            = AlphaTap{low, std::min(low + 1, inputs - 1), static_cast<float>(source - low)};
    }
    return taps;
}

// The two loops over every frame pixel, vectorised: a frame row weighted into the sums, and an
// interpolated plane row spread over a frame row's alpha.
PELLIX_VISION_CLONES
void accumulate_row(const std::uint8_t* row, std::size_t values, float weight, float* sums)
{
    for (std::size_t index = 0; index < values; ++index)
        sums[index] += static_cast<float>(row[index]) * weight;
}

PELLIX_VISION_CLONES
void spread_row(const float* line, const AlphaTap* taps, int width, std::uint8_t* out)
{
    for (int x = 0; x < width; ++x) {
        const AlphaTap& tap = taps[x];
        const float value = std::clamp(line[tap.low] + (line[tap.high] - line[tap.low]) * tap.weight, 0.0f, 1.0f);
        out[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(value * 255.0f + 0.5f);
    }
}

} // namespace

FrameScaler::FrameScaler(int frame_width, int frame_height, int plane_width, int plane_height)
    : m_frame_width(frame_width)
    , m_frame_height(frame_height)
    , m_plane_width(plane_width)
    , m_plane_height(plane_height)
    , m_columns(area_shares<Share>(frame_width, plane_width))
    , m_rows(area_shares<Share>(frame_height, plane_height))
    , m_alpha_columns(bilinear_taps(plane_width, frame_width))
    , m_alpha_rows(bilinear_taps(plane_height, frame_height))
    , m_frame_row(static_cast<std::size_t>(frame_width) * 4)
    , m_plane_row(static_cast<std::size_t>(plane_width))
{
}

void FrameScaler::to_plane(const RgbaImage& frame, std::span<float> plane)
{
    // Rows first: the frame rows a plane row covers summed into one row of floats, a pass over
    // contiguous bytes; then each plane value from the few sums its columns cover.
    const auto width = static_cast<std::size_t>(m_plane_width);
    float* sums = m_frame_row.data();
    for (int y = 0; y < m_plane_height; ++y) {
        std::fill(m_frame_row.begin(), m_frame_row.end(), 0.0f);
        for (const Share& share : m_rows[static_cast<std::size_t>(y)])
            accumulate_row(frame.pixels + static_cast<std::size_t>(share.source) * frame.stride, m_frame_row.size(),
                share.weight * (1.0f / 255.0f), sums);
        float* out = plane.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            float red = 0, green = 0, blue = 0;
            for (const Share& share : m_columns[x]) {
                const float* pixel = sums + static_cast<std::size_t>(share.source) * 4;
                red += pixel[0] * share.weight;
                green += pixel[1] * share.weight;
                blue += pixel[2] * share.weight;
            }
            out[3 * x] = red;
            out[3 * x + 1] = green;
            out[3 * x + 2] = blue;
        }
    }
}

void FrameScaler::to_alpha(std::span<const float> probabilities, const RgbaImage& frame)
{
    // Between the two plane rows first (one short row), then along it for each frame pixel.
    const auto width = static_cast<std::size_t>(m_plane_width);
    for (int y = 0; y < m_frame_height; ++y) {
        const AlphaTap& row = m_alpha_rows[static_cast<std::size_t>(y)];
        const float* top = probabilities.data() + static_cast<std::size_t>(row.low) * width;
        const float* bottom = probabilities.data() + static_cast<std::size_t>(row.high) * width;
        for (std::size_t x = 0; x < width; ++x)
            m_plane_row[x] = top[x] + (bottom[x] - top[x]) * row.weight;
        spread_row(m_plane_row.data(), m_alpha_columns.data(), m_frame_width,
            frame.pixels + static_cast<std::size_t>(y) * frame.stride);
    }
}

} // namespace pellix_bridge::vision
