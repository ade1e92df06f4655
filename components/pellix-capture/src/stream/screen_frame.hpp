#pragma once

// The CPU work on a grabbed picture before it becomes a frame: the pointer drawn in, and the
// picture fitted to the movie's fixed size. Pictures are 32-bit B,G,R,X pixels.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellix_capture::stream {

struct PixelView {
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0; // bytes per row
};

struct ConstPixelView {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
};

// Draws a premultiplied ARGB image of `width` × `height` with its top-left corner at (left, top)
// of `picture`, over what is there; the parts outside the picture are left out.
void blend_cursor(PixelView picture, std::span<const std::uint32_t> argb, std::uint32_t width, std::uint32_t height,
    std::int64_t left, std::int64_t top);

// Where a picture of `source_width` × `source_height` lands inside a frame of `frame_width` ×
// `frame_height` when scaled to fit with its aspect kept and centred.
struct FitRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const FitRect&, const FitRect&) = default;
};
FitRect fit_inside(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t frame_width,
    std::uint32_t frame_height);

// Fits pictures of any size into frames of one size: scaled (nearest pixel, which is fast and
// keeps text crisp at 1:1), centred, with black bars. Keeps its lookup table and the bars between
// calls while the picture's size stays the same.
class Letterbox {
public:
    Letterbox(std::uint32_t frame_width, std::uint32_t frame_height);

    // The frame, valid until the next call.
    ConstPixelView fit(ConstPixelView picture);

private:
    std::uint32_t m_frame_width;
    std::uint32_t m_frame_height;
    std::vector<std::uint8_t> m_frame;
    FitRect m_rect;
    std::uint32_t m_source_width = 0;
    std::uint32_t m_source_height = 0;
    // For each column of the fitted rectangle, the source column it shows.
    std::vector<std::uint32_t> m_columns;
};

} // namespace pellix_capture::stream
