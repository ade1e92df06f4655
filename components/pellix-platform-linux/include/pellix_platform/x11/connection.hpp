#pragma once

// One connection to the X server named by DISPLAY. A connection is used by one thread at a time;
// code on another thread opens its own.

#include <memory>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection {
public:
    // Fails when DISPLAY is unset or names no server that accepts us.
    [[nodiscard]] static X11Result<Connection> open();

    xcb_connection_t* raw() const { return m_connection.get(); }
    // The root window of the default screen.
    xcb_window_t root() const { return m_root; }

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };

    Connection(std::unique_ptr<xcb_connection_t, Disconnect> connection, xcb_window_t root);

    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    xcb_window_t m_root;
};

} // namespace pellix_platform::x11
