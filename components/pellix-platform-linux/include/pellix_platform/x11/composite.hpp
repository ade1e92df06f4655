#pragma once

// The Composite extension: a window's own pixels, whatever covers it, kept by the server in an
// offscreen pixmap. Both objects belong to one connection and must not outlive it; the server
// undoes what they did when the connection closes, so a lost connection leaks nothing there.

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

// The server speaks Composite 0.2 or later (NameWindowPixmap); the error names the step that
// failed, with no protocol code when the extension is missing.
[[nodiscard]] X11Result<void> require_composite(const Connection& connection);

// Automatic redirection of one window for as long as the object lives: the window keeps showing
// on screen as before, and its contents stay readable through a named pixmap.
class RedirectedWindow {
public:
    // BadWindow when `window` names nothing; BadAccess never (automatic redirection is shared).
    [[nodiscard]] static X11Result<RedirectedWindow> redirect(const Connection& connection, xcb_window_t window);

    RedirectedWindow(RedirectedWindow&& other) noexcept;
    RedirectedWindow& operator=(RedirectedWindow&&) = delete;
    RedirectedWindow(const RedirectedWindow&) = delete;
    RedirectedWindow& operator=(const RedirectedWindow&) = delete;
    ~RedirectedWindow();

private:
    RedirectedWindow(xcb_connection_t* connection, xcb_window_t window);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// The pixmap that holds a redirected window's contents at the window's size of the moment it was
// named (border included); a window that is resized gets a new pixmap, and this one keeps the old
// picture. Freed with the object.
class WindowPixmap {
public:
    // BadMatch while the window is not mapped (it has no contents then).
    [[nodiscard]] static X11Result<WindowPixmap> name(const Connection& connection, xcb_window_t window);

    WindowPixmap(WindowPixmap&& other) noexcept;
    WindowPixmap& operator=(WindowPixmap&& other) noexcept;
    WindowPixmap(const WindowPixmap&) = delete;
    WindowPixmap& operator=(const WindowPixmap&) = delete;
    ~WindowPixmap();

    xcb_pixmap_t id() const { return m_pixmap; }

private:
    WindowPixmap(xcb_connection_t* connection, xcb_pixmap_t pixmap);
    void release();

    xcb_connection_t* m_connection = nullptr;
    xcb_pixmap_t m_pixmap = XCB_PIXMAP_NONE;
};

} // namespace pellix_platform::x11
