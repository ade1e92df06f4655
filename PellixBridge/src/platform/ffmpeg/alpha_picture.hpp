#pragma once

// A picture in the form the alpha movie's encoder takes (planar YUVA 4:4:4, 10 bits, BT.601
// limited-range colour and full-range alpha), filled from straight-alpha RGBA. Filling is the
// costly part of writing a frame, so it is a step of its own that a worker thread can take; the
// writer then hands the picture to the encoder without copying it.

#include <cstddef>
#include <cstdint>

#include "pellix_core/result.hpp"
#include "platform/ffmpeg/handles.hpp"

namespace pellix_bridge::platform::ffmpeg {

class AlphaPicture {
public:
    [[nodiscard]] static pellix_core::Result<AlphaPicture> create(int width, int height);

    // width × height RGBA pixels, rows `stride` bytes apart. While the encoder still holds the
    // previous picture, a new buffer is taken rather than writing under it.
    [[nodiscard]] pellix_core::Result<void> fill(const std::uint8_t* rgba, std::size_t stride);

    int width() const { return m_frame->width; }
    int height() const { return m_frame->height; }
    AVFrame* frame() const { return m_frame.get(); }

private:
    explicit AlphaPicture(Frame frame);

    Frame m_frame;
};

// One row of `width` RGBA pixels into the four 10-bit planes' rows.
void rgba_to_yuva444p10(
    const std::uint8_t* rgba, int width, std::uint16_t* y, std::uint16_t* u, std::uint16_t* v, std::uint16_t* a);

} // namespace pellix_bridge::platform::ffmpeg
