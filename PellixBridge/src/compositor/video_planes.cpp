#include "compositor/video_planes.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace pellix_bridge::compositor {

std::optional<PlanarImage> planar_view(const platform::ffmpeg::VideoFrame& frame)
{
    const auto format = static_cast<AVPixelFormat>(frame.av_pixel_format);
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P && format != AV_PIX_FMT_YUVA420P)
        return std::nullopt;
    if (frame.planes[0] == nullptr || frame.planes[1] == nullptr || frame.planes[2] == nullptr)
        return std::nullopt;
    // Untagged movies (ours, the camera's) are BT.601; only a frame tagged BT.709 is read as such.
    const bool bt709 = frame.av_frame != nullptr && frame.av_frame->colorspace == AVCOL_SPC_BT709;
    // A cut-out camera keeps its alpha, so the background shows around the person.
    const bool alpha = format == AV_PIX_FMT_YUVA420P && frame.planes[3] != nullptr;
    return PlanarImage{frame.width, frame.height, frame.planes[0], frame.planes[1], frame.planes[2], frame.strides[0],
        frame.strides[1], frame.strides[2], bt709 ? YuvMatrix::Bt709 : YuvMatrix::Bt601,
        frame.full_range || format == AV_PIX_FMT_YUVJ420P, alpha ? frame.planes[3] : nullptr,
        alpha ? frame.strides[3] : 0};
}

} // namespace pellix_bridge::compositor
