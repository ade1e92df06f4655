#pragma once

// A Gaussian blur of part of a picture, for the blur masks: computed on the part plus three sigma
// around it only, at a coarser grid when sigma is large (a blur that wide has no detail the grid
// would lose), then read back at any pixel by bilinear filtering.

#include <cstdint>
#include <utility>
#include <vector>

#include "compositor/canvas.hpp"
#include "compositor/overlays/placement.hpp"

namespace pellix_bridge::compositor::overlays {

class RegionBlur {
public:
    // Blurs `picture` around `needed` (its own pixel rows and columns) as a picture whose edge
    // pixels repeat without end blurs. A sigma below 0.5 or not finite leaves the picture as it is.
    void blur(const Canvas& picture, const PixelBox& needed, double sigma);

    // The blurred pixels of row y from column `from` up to `to` (within `needed` of the last
    // blur), valid until the next call.
    const std::uint32_t* row(int y, int from, int to);

private:
    void average_cells(const Canvas& picture, int left, int top, int right, int bottom);

    const Canvas* m_picture = nullptr;
    bool m_blurred = false;
    // The coarse grid: cell (i, j) averages the picture's pixels from (m_left + i·m_step, m_top + j·m_step).
    Canvas m_cells;
    int m_left = 0;
    int m_top = 0;
    int m_step = 1;
    // Each row of cells filtered across onto every column of `needed` (from m_first_column), so a
    // pixel row is two of these mixed by one weight.
    Canvas m_across;
    int m_first_column = 0;
    // Per column of `needed`: the cell before it and the weight (of 256) of the next.
    std::vector<std::pair<int, std::uint32_t>> m_columns;
    // The channels of one row of cells summed down its pixel rows, and one pixel row read back.
    std::vector<std::uint16_t> m_column_sums;
    std::vector<std::uint32_t> m_line;
};

} // namespace pellix_bridge::compositor::overlays
