#pragma once

// Between camera frames (8-bit RGBA rows) and the person model's 256×144 planes: the frame
// stretched (not letterboxed) by area averaging into the model's input, and the model's
// probabilities scaled back bilinearly into the frame's alpha.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellix_bridge::vision {

// Where a frame pixel's value is read between two model cells, `weight` of the way from `low` to
// `high`.
struct AlphaTap {
    int low;
    int high;
    float weight;
};

struct RgbaImage {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Bytes from one row to the next.
    std::size_t stride = 0;
};

class FrameScaler {
public:
    // For frames of one size and a model plane of another; the weights are worked out once.
    FrameScaler(int frame_width, int frame_height, int plane_width, int plane_height);

    // Each output value is the mean of the frame area it covers, its RGB from 0 to 1, into
    // plane_height × plane_width × 3 floats.
    void to_plane(const RgbaImage& frame, std::span<float> plane);
    // The probabilities (plane_height × plane_width) as the frame's alpha, bilinear with
    // half-pixel centres and clamped edges, rounded to 0–255; RGB is left as it is.
    void to_alpha(std::span<const float> probabilities, const RgbaImage& frame);

private:
    struct Share {
        int source;
        float weight;
    };

    int m_frame_width;
    int m_frame_height;
    int m_plane_width;
    int m_plane_height;
    // Per output column (row): the source columns (rows) it covers with their shares.
    std::vector<std::vector<Share>> m_columns;
    std::vector<std::vector<Share>> m_rows;
    std::vector<AlphaTap> m_alpha_columns;
    std::vector<AlphaTap> m_alpha_rows;
    // One plane row's share of the frame, 4 floats a frame pixel; one interpolated plane row.
    std::vector<float> m_frame_row;
    std::vector<float> m_plane_row;
};

} // namespace pellix_bridge::vision
