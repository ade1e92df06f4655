#pragma once

// A Gaussian blur of part of a picture, for the blur masks: computed on the part plus three sigma
// around it only, at a coarser grid when sigma is large (a blur that wide has no detail the grid
// would lose), then read back at any pixel by bilinear filtering.

#include "compositor/canvas.hpp"
#include "compositor/overlays/placement.hpp"

namespace pellix_bridge::compositor::overlays {

class RegionBlur {
public:
    // Blurs `picture` around `needed` (its own pixel rows and columns) as a picture whose edge
    // pixels repeat without end blurs. A sigma below 0.5 or not finite leaves the picture as it is.
    void blur(const Canvas& picture, const PixelBox& needed, double sigma);

    // The blurred pixel at column x, row y of the picture; only within `needed` of the last blur.
    std::uint32_t at(int x, int y) const;

private:
    const Canvas* m_picture = nullptr;
    bool m_blurred = false;
    // The coarse grid: cell (i, j) averages the picture's pixels from (m_left + i·m_step, m_top + j·m_step).
    Canvas m_cells;
    int m_left = 0;
    int m_top = 0;
    int m_step = 1;
};

} // namespace pellix_bridge::compositor::overlays
