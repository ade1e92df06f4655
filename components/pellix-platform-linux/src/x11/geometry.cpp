/*
 * Asks the X server for the size, position and visibility of windows. Each question is a round
 * trip of its own, and windows can move, resize or vanish in between, so the results are
 * snapshots.
 */
#include "pellix_platform/x11/geometry.hpp"

#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_core/result.hpp"

namespace pellix_platform::x11 {
namespace {

X11Result<bool> is_viewable(const Connection& connection, xcb_window_t window)
{
    auto cookie = xcb_get_window_attributes(connection.raw(), window);
    auto attributes = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_get_window_attributes_reply, "get_window_attributes"));
    // Viewable means that the window and all its ancestors are mapped; it may still be covered by
    // others.
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

X11Result<Size> window_size(const Connection& connection, xcb_window_t window)
{
    auto cookie = xcb_get_geometry(connection.raw(), window);
    auto geometry = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_get_geometry_reply, "get_geometry"));
    return Size{geometry->width, geometry->height};
}

X11Result<Rect> window_rect(const Connection& connection, xcb_window_t window)
{
    Size size = PELLIX_TRY(window_size(connection, window));
    // The position in a geometry reply is relative to the parent, often a window manager's frame,
    // so the window's own corner is translated to the root instead. A borderless window at 4,24
    // inside a frame whose inner corner is at 100,50 gives 104,74.
    auto cookie = xcb_translate_coordinates(connection.raw(), window, connection.root(), 0, 0);
    auto origin = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_translate_coordinates_reply, "translate_coordinates"));
    return Rect{origin->dst_x, origin->dst_y, size};
}

X11Result<std::vector<xcb_window_t>> viewable_root_children(const Connection& connection)
{
    auto cookie = xcb_query_tree(connection.raw(), connection.root());
    auto tree = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_query_tree_reply, "query_tree"));
    // Points into the reply, which therefore has to live until the loop is done.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());

    // The server lists children from the bottom of the stack to the top, and this order is kept.
    std::vector<xcb_window_t> viewable;
    for (int index = 0; index < count; ++index) {
        auto viewable_child = is_viewable(connection, children[index]);
        // A child destroyed since the tree was read is simply not listed.
        if (!viewable_child && viewable_child.error().is_missing_window())
            continue;
        // Any other failure ends the whole listing, so that a partial list is not taken for a
        // complete one.
        if (!viewable_child)
            return std::unexpected(std::move(viewable_child).error());
        if (*viewable_child)
            viewable.push_back(children[index]);
    }
    return viewable;
}

} // namespace pellix_platform::x11
