#include "export/gif/frame_delays.hpp"

namespace pellix_bridge::exporting::gif {

namespace {

// round(100·index/fps) in integers, exact for every frame of any length of export.
std::int64_t start_centiseconds(std::int64_t index, std::int64_t fps)
{
    return (200 * index + fps) / (2 * fps);
}

} // namespace

int frame_delay_centiseconds(std::int64_t index, int fps)
{
    return static_cast<int>(start_centiseconds(index + 1, fps) - start_centiseconds(index, fps));
}

} // namespace pellix_bridge::exporting::gif
