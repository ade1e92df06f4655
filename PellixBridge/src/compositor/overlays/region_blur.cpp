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

struct CellAndWeight {
    int cell;
    std::uint32_t weight;
};

// Cell centres sit at first + (i + 0.5)·step: the cell before pixel `at`'s centre and how far
// (of 256) the centre is towards the next one, clamped at the grid's ends.
CellAndWeight cell_and_weight(int at, int first, int step, int cells)
{
    const double position = std::clamp((at + 0.5 - first) / step - 0.5, 0.0, cells - 1.0);
    const int cell = static_cast<int>(position);
    return {cell, static_cast<std::uint32_t>((position - cell) * 256 + 0.5)};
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
    m_first_column = needed.left;
    m_cell_of_column.resize(static_cast<std::size_t>(needed.width()));
    m_weight_of_column.resize(m_cell_of_column.size());
    for (int x = needed.left; x < needed.right; ++x) {
        const auto [cell, weight] = cell_and_weight(x, m_left, m_step, m_cells.width());
        m_cell_of_column[static_cast<std::size_t>(x - needed.left)] = cell;
        m_weight_of_column[static_cast<std::size_t>(x - needed.left)] = weight;
    }
}

void RegionBlur::read_row(int y, int from, int to, std::uint32_t* out)
{
    if (!m_blurred) {
        std::copy(m_picture->row(y) + from, m_picture->row(y) + to, out);
        return;
    }
    const auto [cell_row, down] = cell_and_weight(y, m_top, m_step, m_cells.height());
    const std::uint32_t* upper = m_cells.row(cell_row);
    const std::uint32_t* lower = m_cells.row(std::min(cell_row + 1, m_cells.height() - 1));
    m_row.resize(static_cast<std::size_t>(m_cells.width()) + 1);
    for (int i = 0; i < m_cells.width(); ++i)
        m_row[static_cast<std::size_t>(i)] = mix(upper[i], lower[i], down);
    // The last cell repeats, so every column may read the cell after its own.
    m_row.back() = m_row[m_row.size() - 2];
    for (int x = from; x < to; ++x) {
        const auto k = static_cast<std::size_t>(x - m_first_column);
        const auto cell = static_cast<std::size_t>(m_cell_of_column[k]);
        out[x - from] = mix(m_row[cell], m_row[cell + 1], m_weight_of_column[k]);
    }
}

} // namespace pellix_bridge::compositor::overlays
