/*
 * Reads the current mouse cursor and follows its changes through the XFIXES extension.
 * enable_xfixes has to run first, since a client must exchange versions with the server before it
 * uses other XFIXES requests. Once select_cursor_changes has succeeded, notifications arrive among
 * the connection's events, and cursor_change_of picks them out. Cursor names travel as atoms,
 * which atom_name turns into text.
 */
#include "pellix_platform/x11/cursor_image.hpp"

#include <xcb/xfixes.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {

// A missing or too old extension is answered with false; an error means that the version request
// itself failed.
X11Result<bool> enable_xfixes(const Connection& connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.raw(), &xcb_xfixes_id);
    if (extension == nullptr || extension->present == 0)
        return false;
    auto cookie = xcb_xfixes_query_version(connection.raw(), 2, 0);
    auto version = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_xfixes_query_version_reply, "xfixes_query_version"));
    // Cursor names came with version 2.
    return version->major_version >= 2;
}

X11Result<CursorImage> current_cursor_image(const Connection& connection)
{
    auto cookie = xcb_xfixes_get_cursor_image_and_name(connection.raw());
    auto image = PELLIX_TRY(wait_reply(
        connection.raw(), cookie, xcb_xfixes_get_cursor_image_and_name_reply, "xfixes_get_cursor_image_and_name"));
    return CursorImage{image->cursor_serial, image->width, image->height, image->xhot, image->yhot, image->cursor_atom};
}

// The notification concerns the cursor shown on the display, whichever window set it, so selecting
// it on the root window is enough.
X11Result<void> select_cursor_changes(const Connection& connection)
{
    auto cookie = xcb_xfixes_select_cursor_input_checked(
        connection.raw(), connection.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    return check_request(connection.raw(), cookie, "xfixes_select_cursor_input");
}

std::optional<CursorChange> cursor_change_of(const Connection& connection, const xcb_generic_event_t& event)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.raw(), &xcb_xfixes_id);
    // The server assigns extension event codes at run time, hence the offset from first_event. The
    // top bit of the type only marks events sent by another client, and is masked out before
    // comparing.
    if (extension == nullptr || extension->present == 0
        || (event.response_type & 0x7F) != extension->first_event + XCB_XFIXES_CURSOR_NOTIFY)
        return std::nullopt;
    const auto& notify = reinterpret_cast<const xcb_xfixes_cursor_notify_event_t&>(event);
    return CursorChange{notify.cursor_serial, notify.name};
}

// Atom 0, which a cursor without a name carries, names nothing on the server and comes back as an
// error.
X11Result<std::string> atom_name(const Connection& connection, xcb_atom_t atom)
{
    auto cookie = xcb_get_atom_name(connection.raw(), atom);
    auto name = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_get_atom_name_reply, "get_atom_name"));
    // The name in the reply has no terminating null, so its length must be passed along.
    return std::string(xcb_get_atom_name_name(name.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
}

} // namespace pellix_platform::x11
