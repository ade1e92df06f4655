#include "recorder/video_size.hpp"

#include <algorithm>
#include <limits>

namespace pellix_capture::recorder {
namespace {

std::uint64_t even_side(std::uint64_t side)
{
    // The largest even value: a side past it cannot be rounded up without wrapping to 0.
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() - 1;
    if (side >= largest)
        return largest;
    return std::max<std::uint64_t>(2, side + side % 2);
}

} // namespace

pellix_encoder::writer::VideoSettings camera_video(const pellix_macos_bridge::ffi::PixelSize& size)
{
    return {even_side(size.width), even_side(size.height), 30};
}

pellix_encoder::writer::VideoSettings device_video(
    const pellix_macos_bridge::ffi::PixelSize& size, std::uint32_t capture_fps)
{
    return {even_side(size.width), even_side(size.height), std::clamp<std::uint32_t>(capture_fps, 1, 60)};
}

} // namespace pellix_capture::recorder
