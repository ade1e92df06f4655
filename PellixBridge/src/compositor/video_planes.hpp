#pragma once

// A decoded movie frame as the compositor reads it.

#include <optional>

#include "compositor/planar_image.hpp"
#include "platform/ffmpeg/video_reader.hpp"

namespace pellix_bridge::compositor {

// The planes of a 4:2:0 frame (yuv420p, yuvj420p or yuva420p, as the reader's Planar420 form hands
// them over), BT.709 when the frame says so and BT.601 otherwise; none for any other layout.
std::optional<PlanarImage> planar_view(const platform::ffmpeg::VideoFrame& frame);

} // namespace pellix_bridge::compositor
