#pragma once

// The EXIF orientation tag of a JPEG, through libexif.

#include <cstdint>
#include <span>

namespace pellix_bridge::platform::pictures {

// 1 to 8 as EXIF defines them (1 upright, 6 to be turned 90° clockwise, ...); 1 when the file
// has no EXIF block, no orientation tag or a value outside 1 to 8.
int exif_orientation(std::span<const std::uint8_t> jpeg);

} // namespace pellix_bridge::platform::pictures
