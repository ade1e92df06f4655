/*
 * Asks the X server for a window's size and its position relative to the root of the first screen,
 * over a connection opened for this one call; a failed connection or request gives nullopt.
 */
#include "pellix_testing/window_geometry.hpp"

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace pellix_testing {
namespace {

// XCB allocates replies with malloc, so they need free instead of delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

} // namespace

std::optional<WindowGeometry> window_geometry(const std::string& display, std::uint32_t window)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    xcb_connection_t* raw = connection.get();
    // xcb_connect reports failure through this check and not by a null pointer; a failed
    // connection still has to be disconnected.
    if (xcb_connection_has_error(raw) != 0)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(raw)).data->root;
    std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> size(
        xcb_get_geometry_reply(raw, xcb_get_geometry(raw, window), nullptr));
    std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> origin(
        xcb_translate_coordinates_reply(raw, xcb_translate_coordinates(raw, window, root, 0, 0), nullptr));
    if (!size || !origin)
        return std::nullopt;
    return WindowGeometry{origin->dst_x, origin->dst_y, size->width, size->height};
}

} // namespace pellix_testing
