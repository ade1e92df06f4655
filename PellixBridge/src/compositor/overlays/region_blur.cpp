#include "compositor/overlays/region_blur.hpp"

#include <algorithm>
#include <cmath>

#include "compositor/blur.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

// Cells of at most sigma / 3 keep the box passes of the coarse blur several cells wide.
int cell_size(double sigma)
{
    return std::clamp(static_cast<int>(sigma / 3), 1, 16);
}

} // namespace

void RegionBlur::blur(const Canvas& picture, const PixelBox& needed, double sigma)
{
    m_picture = &picture;
    m_blurred = std::isfinite(sigma) && sigma >= 0.5 && !needed.empty();
    if (!m_blurred)
        return;
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const int left = std::max(0, needed.left - margin);
    const int top = std::max(0, needed.top - margin);
    const int right = std::min(picture.width(), needed.right + margin);
    const int bottom = std::min(picture.height(), needed.bottom + margin);
    m_step = cell_size(sigma);
    m_left = left;
    m_top = top;
    const int columns = (right - left + m_step - 1) / m_step;
    const int rows = (bottom - top + m_step - 1) / m_step;
    m_cells.reshape(columns, rows);
    for (int j = 0; j < rows; ++j) {
        const int y0 = top + j * m_step;
        const int y1 = std::min(bottom, y0 + m_step);
        std::uint32_t* cells = m_cells.row(j);
        for (int i = 0; i < columns; ++i) {
            const int x0 = left + i * m_step;
            const int x1 = std::min(right, x0 + m_step);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint32_t* in = picture.row(y);
                for (int x = x0; x < x1; ++x) {
                    const Channels c = channels_of(in[x]);
                    sum[0] += c.a;
                    sum[1] += c.r;
                    sum[2] += c.g;
                    sum[3] += c.b;
                }
            }
            const auto count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            cells[i] = pixel_of({(sum[0] + count / 2) / count, (sum[1] + count / 2) / count,
                (sum[2] + count / 2) / count, (sum[3] + count / 2) / count});
        }
    }
    gaussian_blur(m_cells, sigma / m_step, BlurEdge::Repeat);
}

std::uint32_t RegionBlur::at(int x, int y) const
{
    if (!m_blurred)
        return m_picture->pixel(x, y);
    // Cell centres sit at m_left + (i + 0.5)·m_step.
    const double u = std::clamp((x + 0.5 - m_left) / m_step - 0.5, 0.0, m_cells.width() - 1.0);
    const double v = std::clamp((y + 0.5 - m_top) / m_step - 0.5, 0.0, m_cells.height() - 1.0);
    const int i = static_cast<int>(u);
    const int j = static_cast<int>(v);
    const int i1 = std::min(i + 1, m_cells.width() - 1);
    const int j1 = std::min(j + 1, m_cells.height() - 1);
    const auto across = static_cast<std::uint32_t>(std::lround((u - i) * 256));
    const auto down = static_cast<std::uint32_t>(std::lround((v - j) * 256));
    const std::uint32_t upper = mix(m_cells.pixel(i, j), m_cells.pixel(i1, j), across);
    const std::uint32_t lower = mix(m_cells.pixel(i, j1), m_cells.pixel(i1, j1), across);
    return mix(upper, lower, down);
}

} // namespace pellix_bridge::compositor::overlays
