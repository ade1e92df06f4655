/*
 * Fetches the cursor's pixels, position and hot spot through XFIXES, whose version exchange must
 * already have taken place on this connection.
 */
#include "pellix_platform/x11/pointer_picture.hpp"

#include <xcb/xfixes.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {

X11Result<PointerPicture> pointer_picture(const Connection& connection)
{
    xcb_connection_t* raw = connection.raw();
    auto reply = PELLIX_TRY(wait_reply(raw, xcb_xfixes_get_cursor_image(raw), xcb_xfixes_get_cursor_image_reply,
        "xfixes_get_cursor_image"));
    PointerPicture picture{reply->x, reply->y, reply->width, reply->height, reply->xhot, reply->yhot, {}};
    const std::size_t expected = std::size_t{picture.width} * picture.height;
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    // A reply with too few pixels for its own size, say 500 for 24 by 24 where 576 are needed,
    // gives an empty picture and no error. Width times height thus matches the number of pixels on
    // both ways out.
    if (count < 0 || static_cast<std::size_t>(count) < expected) {
        picture.width = 0;
        picture.height = 0;
        return picture;
    }
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    picture.pixels.assign(pixels, pixels + expected);
    return picture;
}

} // namespace pellix_platform::x11
