#include "pellix_platform/x11/connection.hpp"

#include <utility>

namespace pellix_platform::x11 {

Connection::Connection(std::unique_ptr<xcb_connection_t, Disconnect> connection, xcb_window_t root)
    : m_connection(std::move(connection))
    , m_root(root)
{
}

X11Result<Connection> Connection::open()
{
    int screen_number = 0;
    // xcb_connect never answers null: a failed connection is an object in the error state, which
    // must still be disconnected.
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen_number));
    if (xcb_connection_has_error(connection.get()) != 0)
        return std::unexpected(Error{std::nullopt, "xcb_connect"});

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int index = 0; index < screen_number && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::unexpected(Error{std::nullopt, "xcb_setup_roots_iterator"});
    return Connection(std::move(connection), screens.data->root);
}

} // namespace pellix_platform::x11
