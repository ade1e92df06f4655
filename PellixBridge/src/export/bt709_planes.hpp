#pragma once

// An opaque canvas as the encoders take it: planar YUV 4:2:0, BT.709 matrix, limited range
// (Y 16 to 235, U and V 16 to 240), each chroma sample from the mean of its 2 × 2 block.

#include <cstdint>

#include "compositor/canvas.hpp"

namespace pellix_bridge::exporting {

struct Yuv420Planes {
    std::uint8_t* y = nullptr;
    std::uint8_t* u = nullptr;
    std::uint8_t* v = nullptr;
    // Bytes from one row to the next.
    int y_stride = 0;
    int u_stride = 0;
    int v_stride = 0;
};

// `canvas` must have even sides; the planes hold its width × height (chroma at half of each).
void convert_to_bt709(const compositor::Canvas& canvas, const Yuv420Planes& planes);

} // namespace pellix_bridge::exporting
