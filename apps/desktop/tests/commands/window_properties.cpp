/*
 * Opens a separate X connection, reads a window's properties one after another and decodes them
 * into a `WindowProperties`. Each read interns the property's name, asks for its value and waits
 * for the reply before the next begins. A failed connection or title read gives no result at all,
 * while a later property that is missing or in another format only leaves its field at the
 * default.
 */
#include "commands/window_properties.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace pellix_desktop_lib::command_testing {
namespace {

// xcb_connect returns an object even when connecting failed, and that one must be released with
// xcb_disconnect too, so the deleter covers both outcomes.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// XCB allocates replies with malloc and leaves them to the caller, hence `free` and not `delete`.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 asks the server to create an unknown atom, so a name nobody has used yet still gives an
// atom, and the property under it is then simply absent.
xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string atom_name(xcb_connection_t* connection, xcb_atom_t atom)
{
    // The name in the reply has no terminating zero, so its length has to be read separately.
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name)
{
    // The 0 after the connection leaves the property in place. Reading starts at offset 0 and
    // stops after 1024 units of four bytes, so at most 4096 bytes come back.
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr), &std::free);
}

// The property's 32-bit items; empty when it is missing or of another format.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, std::string_view name)
{
    auto reply = property(connection, window, atom(connection, name));
    if (!reply || reply->format != 32)
        return {};
    // The length is in bytes: 12 bytes make three items.
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

bool WindowProperties::has_state(std::string_view name) const { return std::ranges::find(states, name) != states.end(); }

std::optional<WindowProperties> window_properties(const std::string& display, std::uint32_t window)
{
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return std::nullopt;
    xcb_connection_t* x = connection.get();
    WindowProperties found;
    // This read also tests the window: a bad window gives no reply, whereas a window without a
    // title gives a reply of length zero and so an empty title.
    auto title = property(x, window, atom(x, "_NET_WM_NAME"));
    if (!title)
        return std::nullopt;
    found.title.assign(static_cast<const char*>(xcb_get_property_value(title.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(title.get())));
    for (std::uint32_t state : cardinals(x, window, "_NET_WM_STATE"))
        found.states.push_back(atom_name(x, state));
    // Flags, functions, decorations: decorations count when the flags' second bit says so.
    const auto motif = cardinals(x, window, "_MOTIF_WM_HINTS");
    // {2, 0, 0} counts as undecorated. {2, 0, 1} does not, nor does {0, 0, 0}, where the flag is
    // unset.
    found.undecorated = motif.size() >= 3 && (motif[0] & 2u) != 0 && motif[2] == 0;
    // Flags, then x, y, width, height, then the minimum width and height; PMinSize is bit 4.
    const auto hints = cardinals(x, window, "WM_NORMAL_HINTS");
    // {16, 0, 0, 0, 0, 640, 480} gives a minimum of 640 by 480; without bit 4 the two numbers are
    // ignored.
    if (hints.size() >= 7 && (hints[0] & 16u) != 0)
        found.minimum_size = std::pair<int, int>(static_cast<int>(hints[5]), static_cast<int>(hints[6]));
    if (const auto desktop = cardinals(x, window, "_NET_WM_DESKTOP"); !desktop.empty())
        found.desktop = desktop.front();
    return found;
}

} // namespace pellix_desktop_lib::command_testing
