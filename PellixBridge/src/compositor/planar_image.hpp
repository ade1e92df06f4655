#pragma once

// Screen and camera pictures as decoded: planar YUV 4:2:0, the chroma planes at half the width and
// height (rounded up), with the matrix and range that turn them into RGB.

#include <cstdint>
#include <vector>

#include "platform/pictures/picture.hpp"

namespace pellix_bridge::compositor {

enum class YuvMatrix { Bt601, Bt709 };

// Borrowed planes; valid while their owner (a decoded frame, a Planar420Picture) lives.
struct PlanarImage {
    int width = 0;
    int height = 0;
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int y_stride = 0;
    int u_stride = 0;
    int v_stride = 0;
    // Untagged movies are BT.601 limited range, as our writer and the camera make them.
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool full_range = false;
    // A full-size plane of straight alpha (0 transparent, 255 opaque); none for opaque pictures.
    const std::uint8_t* a = nullptr;
    int a_stride = 0;

    int chroma_width() const { return (width + 1) / 2; }
    int chroma_height() const { return (height + 1) / 2; }
};

// A picture converted to BT.601 limited-range 4:2:0, each chroma sample the mean of its 2 × 2 block.
class Planar420Picture {
public:
    explicit Planar420Picture(const platform::pictures::Picture& picture);

    PlanarImage view() const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_y;
    std::vector<std::uint8_t> m_u;
    std::vector<std::uint8_t> m_v;
};

} // namespace pellix_bridge::compositor
