/*
 * Wraps the Composite extension of X: a version check, and two move-only owners for a window's
 * redirection into off-screen storage and for a pixmap that names this storage. Each owner is made
 * by a static function that waits for the server's verdict, and takes its request back when
 * destroyed. They keep the raw connection without owning it, so the connection must outlive them.
 * The server refuses to name a pixmap for a window that is not redirected and viewable, so
 * redirection comes first.
 */
#include "pellix_platform/x11/composite.hpp"

#include <utility>

#include <xcb/composite.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {

X11Result<void> require_composite(const Connection& connection)
{
    xcb_connection_t* raw = connection.raw();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(raw, &xcb_composite_id);
    if (extension == nullptr || extension->present == 0)
        return std::unexpected(Error{std::nullopt, "composite_query_version"});
    auto version = PELLIX_TRY(wait_reply(raw, xcb_composite_query_version(raw, 0, 4),
        xcb_composite_query_version_reply, "composite_query_version"));
    // Naming a window's pixmap came with version 0.2, so 0.1 is refused while 0.2 and 0.4 pass.
    if (version->major_version == 0 && version->minor_version < 2)
        return std::unexpected(Error{std::nullopt, "composite_query_version"});
    return {};
}

RedirectedWindow::RedirectedWindow(xcb_connection_t* connection, xcb_window_t window)
    : m_connection(connection)
    , m_window(window)
{
}

X11Result<RedirectedWindow> RedirectedWindow::redirect(const Connection& connection, xcb_window_t window)
{
    xcb_connection_t* raw = connection.raw();
    PELLIX_TRY(check_request(raw,
        xcb_composite_redirect_window_checked(raw, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC), "composite_redirect_window"));
    return RedirectedWindow(raw, window);
}

// The source keeps a null connection, which its destructor reads as nothing to undo; the
// redirection is thus ended once.
RedirectedWindow::RedirectedWindow(RedirectedWindow&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_window(std::exchange(other.m_window, XCB_WINDOW_NONE))
{
}

RedirectedWindow::~RedirectedWindow()
{
    if (m_connection == nullptr)
        return;
    // The window may be gone by now; the error that would cause is not waited for.
    xcb_composite_unredirect_window(m_connection, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // xcb only queues the request; without a flush it could stay in the buffer until something
    // else is sent.
    xcb_flush(m_connection);
}

WindowPixmap::WindowPixmap(xcb_connection_t* connection, xcb_pixmap_t pixmap)
    : m_connection(connection)
    , m_pixmap(pixmap)
{
}

// The pixmap keeps the storage the window had at this moment. After a resize the window draws into
// new storage, and a new pixmap must be named to see it.
X11Result<WindowPixmap> WindowPixmap::name(const Connection& connection, xcb_window_t window)
{
    xcb_connection_t* raw = connection.raw();
    const xcb_pixmap_t pixmap = xcb_generate_id(raw);
    PELLIX_TRY(check_request(
        raw, xcb_composite_name_window_pixmap_checked(raw, window, pixmap), "composite_name_window_pixmap"));
    return WindowPixmap(raw, pixmap);
}

WindowPixmap::WindowPixmap(WindowPixmap&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_pixmap(std::exchange(other.m_pixmap, XCB_PIXMAP_NONE))
{
}

WindowPixmap& WindowPixmap::operator=(WindowPixmap&& other) noexcept
{
    // Without this test, assigning an object to itself would free its pixmap.
    if (this != &other) {
        release();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_pixmap = std::exchange(other.m_pixmap, XCB_PIXMAP_NONE);
    }
    return *this;
}

WindowPixmap::~WindowPixmap()
{
    release();
}

void WindowPixmap::release()
{
    if (m_connection == nullptr)
        return;
    xcb_free_pixmap(m_connection, m_pixmap);
    xcb_flush(m_connection);
    // Makes a second release do nothing, such as the destructor's after an assignment.
    m_connection = nullptr;
}

} // namespace pellix_platform::x11
