#pragma once

// The pointer's current picture and position through XFixes. A grab of the screen never holds the
// pointer; this is what is drawn in where a recording shows it.

#include <cstdint>
#include <vector>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

struct PointerPicture {
    // The pointer's position on the root; the picture's hot spot goes there.
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t hot_x = 0;
    std::uint16_t hot_y = 0;
    // Row-major, width × height, premultiplied ARGB (alpha in the top byte).
    std::vector<std::uint32_t> pixels;
};

// The pointer as it looks now, whichever window it is over; needs enable_xfixes (cursor_image.hpp)
// on the connection first. A reply shorter than its own size gives an empty picture.
[[nodiscard]] X11Result<PointerPicture> pointer_picture(const Connection& connection);

} // namespace pellix_platform::x11
