/*
 * Averages the wanted region and its surroundings into square cells, blurs that small grid, and
 * interpolates it back to full size. The work is split: blur() does everything that is shared
 * between rows, including the horizontal interpolation, and row() only mixes two prepared lines
 * vertically. blur() must therefore come first, and row() may ask only for columns within the box
 * given to it. The buffers are members so that repeated blurs can reuse them.
 */
#include "compositor/overlays/region_blur.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "compositor/blur.hpp"

namespace pellix_bridge::compositor::overlays {
namespace {

// The cell sums read a pixel's channels as its bytes: blue, green, red, alpha.
static_assert(std::endian::native == std::endian::little);

// Cells of at most sigma / 3 keep the box passes of the coarse blur several cells wide; 16 rows of
// bytes still sum within 16 bits.
int cell_size(double sigma)
{
    // Sigma 2 gives 1, so cells are single pixels; sigma 20 gives 6; from 48 upwards the size
    // stays at 16.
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
    // With first = 0 and step = 4, pixel 5 sits at 5.5 / 4 - 0.5 = 0.875: cell 0, with weight 224
    // for cell 1. At step 1 the position is whole and the weight is 0.
    const double position = std::clamp((at + 0.5 - first) / step - 0.5, 0.0, cells - 1.0);
    const int cell = static_cast<int>(position);
    return {cell, static_cast<std::uint32_t>((position - cell) * 256 + 0.5)};
}

// Each byte of `count` pixels added to its 16-bit sum.
PELLIX_COMPOSITOR_CLONES void add_bytes(std::uint16_t* sums, const std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + bytes[i]);
}

} // namespace

void RegionBlur::average_cells(const Canvas& picture, int left, int top, int right, int bottom)
{
    const int columns = (right - left + m_step - 1) / m_step;
    const int rows = (bottom - top + m_step - 1) / m_step;
    m_cells.reshape(columns, rows);
    const int bytes = (right - left) * 4;
    m_column_sums.resize(static_cast<std::size_t>(bytes));
    for (int j = 0; j < rows; ++j) {
        const int y0 = top + j * m_step;
        const int y1 = std::min(bottom, y0 + m_step);
        std::fill(m_column_sums.begin(), m_column_sums.end(), 0);
        for (int y = y0; y < y1; ++y)
            add_bytes(m_column_sums.data(), reinterpret_cast<const std::uint8_t*>(picture.row(y) + left), bytes);
        std::uint32_t* cells = m_cells.row(j);
        for (int i = 0; i < columns; ++i) {
            const int x0 = i * m_step;
            const int x1 = std::min(right - left, x0 + m_step);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c)
                    sum[c] += m_column_sums[static_cast<std::size_t>(x) * 4 + c];
            // Cells at the right and bottom may be cut short, so each divides by the pixels it
            // really holds. With 10 columns and step 4, the third cell covers two.
            const auto count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            const auto mean = [&](int c) { return (sum[c] + count / 2) / count; };
            cells[i] = pixel_of({mean(3), mean(2), mean(1), mean(0)});
        }
    }
}

void RegionBlur::blur(const Canvas& picture, const PixelBox& needed, double sigma)
{
    // Only the address is kept. When no blur is made, row() reads this picture directly, so it
    // must still exist then.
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
    average_cells(picture, left, top, right, bottom);
    // Sigma is converted to cells: 30 pixels with step 10 becomes 3. Repeating the edge cells
    // stands in for the picture's repeated edge; where the margin ends inside the picture, that
    // edge is three sigma from the needed pixels.
    gaussian_blur(m_cells, sigma / m_step, BlurEdge::Repeat);
    m_first_column = needed.left;
    m_columns.resize(static_cast<std::size_t>(needed.width()));
    for (int x = needed.left; x < needed.right; ++x) {
        const auto [cell, weight] = cell_and_weight(x, m_left, m_step, m_cells.width());
        m_columns[static_cast<std::size_t>(x - needed.left)] = {cell, weight};
    }
    m_across.reshape(needed.width(), m_cells.height());
    for (int j = 0; j < m_cells.height(); ++j) {
        const std::uint32_t* cells = m_cells.row(j);
        std::uint32_t* out = m_across.row(j);
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            const auto [cell, weight] = m_columns[k];
            // The last cell has no neighbour, so it is mixed with itself.
            out[k] = mix(cells[cell], cells[std::min(cell + 1, m_cells.width() - 1)], weight);
        }
    }
}

const std::uint32_t* RegionBlur::row(int y, int from, int to)
{
    // The result points into the picture itself here, so later writes to those pixels show through
    // it.
    if (!m_blurred)
        return m_picture->row(y) + from;
    const auto [cell_row, down] = cell_and_weight(y, m_top, m_step, m_cells.height());
    const int offset = from - m_first_column;
    const std::uint32_t* upper = m_across.row(cell_row) + offset;
    if (down == 0)
        return upper;
    const std::uint32_t* lower = m_across.row(std::min(cell_row + 1, m_cells.height() - 1)) + offset;
    m_line.resize(static_cast<std::size_t>(to - from));
    mix_rows(upper, lower, down, to - from, m_line.data());
    return m_line.data();
}

} // namespace pellix_bridge::compositor::overlays
