#pragma once

// GIF delays are whole hundredths of a second. Each frame is held from its rounded start to the
// next one's, so that the delays of any run of frames add up to its length: at 15 fps they go
// 7, 6, 7, 7, 6, … and every 15 frames make exactly 100.

#include <cstdint>

namespace pellix_bridge::exporting::gif {

// Frame `index`'s delay in hundredths of a second at `fps` frames a second (1 or more):
// round(100(index + 1)/fps) - round(100·index/fps), halves rounded up. At more than 50 fps some
// frames get 0.
int frame_delay_centiseconds(std::int64_t index, int fps);

} // namespace pellix_bridge::exporting::gif
