#pragma once

// A Gaussian blur of part of a picture, for the blur masks: computed on the part plus three sigma
// around it only, at a coarser grid when sigma is large (a blur that wide has no detail the grid
// would lose), then read back at any pixel by bilinear filtering.

#include <vector>

#include "compositor/canvas.hpp"
#include "compositor/overlays/placement.hpp"

namespace pellix_bridge::compositor::overlays {

class RegionBlur {
public:
    // Blurs `picture` around `needed` (its own pixel rows and columns) as a picture whose edge
    // pixels repeat without end blurs. A sigma below 0.5 or not finite leaves the picture as it is.
    void blur(const Canvas& picture, const PixelBox& needed, double sigma);

    // The blurred pixels of row y from column `from` up to `to` (within `needed` of the last blur),
    // into `out`.
    void read_row(int y, int from, int to, std::uint32_t* out);

private:
    const Canvas* m_picture = nullptr;
    bool m_blurred = false;
    // The coarse grid: cell (i, j) averages the picture's pixels from (m_left + i·m_step, m_top + j·m_step).
    Canvas m_cells;
    int m_left = 0;
    int m_top = 0;
    int m_step = 1;
    // Per column of `needed`: the cell to its left and the weight (of 256) of the one after it.
    std::vector<int> m_cell_of_column;
    std::vector<std::uint32_t> m_weight_of_column;
    int m_first_column = 0;
    // One row of cells mixed between two cell rows.
    std::vector<std::uint32_t> m_row;
};

} // namespace pellix_bridge::compositor::overlays
