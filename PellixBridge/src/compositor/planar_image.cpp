/*
 * Turns packed 8-bit RGB into separate Y, U and V planes that can be read like a decoded frame.
 * One pass over the pixels writes luma and sums colour differences per block, a second averages
 * them, and the view lends pointers into the object's own vectors.
 */
#include "compositor/planar_image.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_bridge::compositor {
namespace {

std::uint8_t byte_of(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

Planar420Picture::Planar420Picture(const platform::pictures::Picture& picture)
    : m_width(picture.width)
    , m_height(picture.height)
{
    const int chroma_width = (m_width + 1) / 2;
    const int chroma_height = (m_height + 1) / 2;
    m_y.resize(static_cast<std::size_t>(m_width) * m_height);
    m_u.resize(static_cast<std::size_t>(chroma_width) * chroma_height);
    m_v.resize(m_u.size());
    std::vector<double> u_sum(m_u.size());
    std::vector<double> v_sum(m_u.size());
    std::vector<int> counts(m_u.size());
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* in = picture.rgb.data() + static_cast<std::size_t>(y) * picture.row_bytes();
        for (int x = 0; x < m_width; ++x, in += 3) {
            const double r = in[0];
            const double g = in[1];
            const double b = in[2];
            const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
            // Limited range: black gives 16, white 16 + 219 = 235.
            m_y[static_cast<std::size_t>(y) * m_width + x] = byte_of(16 + luma * 219 / 255);
            const std::size_t c = static_cast<std::size_t>(y / 2) * chroma_width + x / 2;
            u_sum[c] += (b - luma) / 1.772;
            v_sum[c] += (r - luma) / 1.402;
            // With an odd width or height the last blocks hold two pixels or one, so the mean
            // divides by this count, not by 4.
            ++counts[c];
        }
    }
    for (std::size_t c = 0; c < m_u.size(); ++c) {
        // Pure blue has luma 29.07, so (255 − 29.07) / 1.772 = 127.5, scaled to 112 and stored as
        // 240.
        m_u[c] = byte_of(128 + u_sum[c] / counts[c] * 224 / 255);
        m_v[c] = byte_of(128 + v_sum[c] / counts[c] * 224 / 255);
    }
}

PlanarImage Planar420Picture::view() const
{
    const int chroma_width = (m_width + 1) / 2;
    return {m_width, m_height, m_y.data(), m_u.data(), m_v.data(), m_width, chroma_width, chroma_width,
        YuvMatrix::Bt601, false};
}

} // namespace pellix_bridge::compositor
