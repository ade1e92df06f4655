#include "windows/resize_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <expected>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/geometry.hpp"
#include "pellix_platform/x11/properties.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "windows/window_match.hpp"

namespace pellix_bridge::windows {
namespace {

namespace x11 = pellix_platform::x11;

template <class T>
using Step = std::expected<T, ResizeOutcome>;

constexpr double largest_side = 32767;
constexpr auto size_poll_interval = std::chrono::milliseconds(10);
constexpr auto size_poll_bound = std::chrono::milliseconds(500);

// _NET_MOVERESIZE_WINDOW's first item: width and height present, asked by a pager-like tool on
// the user's behalf (source 2), which window managers honour more readily than an application.
// North-west gravity keeps the frame's top-left corner where it is. Static gravity, which names
// the client's own corner, moved the window by its decorations under openbox when no position is
// given, so it would move the window it must not move.
constexpr std::uint32_t gravity_north_west = 1;
constexpr std::uint32_t moveresize_width = 1u << 10;
constexpr std::uint32_t moveresize_height = 1u << 11;
constexpr std::uint32_t source_pager = 2u << 12;

struct Atoms {
    xcb_atom_t wm_pid = XCB_ATOM_NONE;
    xcb_atom_t wm_name = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t client_list = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t moveresize = XCB_ATOM_NONE;
};

// The window list's view of one window.
struct WindowEntry {
    Frame bounds;
    std::uint32_t owner_pid = 0;
    std::optional<std::string> name;
};

x11::X11Result<Atoms> intern_atoms(const x11::Connection& connection)
{
    Atoms atoms;
    const std::pair<xcb_atom_t*, const char*> names[] = {
        {&atoms.wm_pid, "_NET_WM_PID"},
        {&atoms.wm_name, "_NET_WM_NAME"},
        {&atoms.utf8_string, "UTF8_STRING"},
        {&atoms.client_list, "_NET_CLIENT_LIST"},
        {&atoms.supported, "_NET_SUPPORTED"},
        {&atoms.moveresize, "_NET_MOVERESIZE_WINDOW"},
    };
    for (auto [atom, name] : names)
        *atom = PELLIX_TRY(x11::intern_atom(connection, name));
    return atoms;
}

Frame frame_of(const x11::Rect& rect)
{
    return Frame{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.size.width),
        static_cast<double>(rect.size.height)};
}

x11::X11Result<std::optional<std::uint32_t>> window_pid(
    const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    auto items = PELLIX_TRY(x11::read_u32_property(connection, window, atoms.wm_pid, XCB_ATOM_CARDINAL));
    if (items.empty() || items.front() == 0)
        return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>(items.front());
}

// The EWMH name, else the ICCCM one in either encoding. An empty title counts as none: matching
// it would pick any untitled window of the owner.
x11::X11Result<std::optional<std::string>> window_name(
    const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    const std::pair<xcb_atom_t, xcb_atom_t> sources[] = {
        {atoms.wm_name, atoms.utf8_string},
        {XCB_ATOM_WM_NAME, XCB_ATOM_STRING},
        {XCB_ATOM_WM_NAME, atoms.utf8_string},
    };
    for (auto [property, type] : sources) {
        auto name = PELLIX_TRY(x11::read_text_property(connection, window, property, type));
        if (name && !name->empty())
            return name;
    }
    return std::optional<std::string>{};
}

Step<WindowEntry> window_entry(const x11::Connection& connection, const Atoms& atoms, xcb_window_t window)
{
    auto rect = x11::window_rect(connection, window);
    auto pid = window_pid(connection, atoms, window);
    auto name = window_name(connection, atoms, window);
    if (!rect || !pid || !*pid || !name)
        return std::unexpected(ResizeOutcome::NotFound);
    return WindowEntry{frame_of(*rect), **pid, std::move(*name)};
}

// The client windows in the window manager's order, or without one the viewable top-level windows.
x11::X11Result<std::vector<xcb_window_t>> client_windows(const x11::Connection& connection, const Atoms& atoms)
{
    auto listed = PELLIX_TRY(x11::read_u32_property(connection, connection.root(), atoms.client_list, XCB_ATOM_WINDOW));
    if (!listed.empty())
        return std::vector<xcb_window_t>(listed.begin(), listed.end());
    return x11::viewable_root_children(connection);
}

struct OwnerWindows {
    std::vector<xcb_window_t> ids;
    std::vector<CandidateWindow> candidates;
};

Step<OwnerWindows> owner_windows(const x11::Connection& connection, const Atoms& atoms, std::uint32_t owner_pid)
{
    auto clients = client_windows(connection, atoms);
    if (!clients)
        return std::unexpected(ResizeOutcome::NotFound);
    OwnerWindows owned;
    for (xcb_window_t window : *clients) {
        // A client that closes while we look is not one of the owner's windows any more.
        auto pid = window_pid(connection, atoms, window);
        if (!pid || *pid != owner_pid)
            continue;
        auto rect = x11::window_rect(connection, window);
        auto title = window_name(connection, atoms, window);
        owned.ids.push_back(window);
        owned.candidates.push_back(CandidateWindow{
            rect ? std::optional<Frame>(frame_of(*rect)) : std::nullopt, title ? std::move(*title) : std::nullopt});
    }
    if (owned.ids.empty())
        return std::unexpected(ResizeOutcome::NotFound);
    return owned;
}

ResizeOutcome outcome_of_refusal(const x11::Error& error)
{
    return error.is_missing_window() ? ResizeOutcome::NotFound : ResizeOutcome::Refused;
}

bool supports_moveresize(const x11::Connection& connection, const Atoms& atoms)
{
    auto supported = x11::read_u32_property(connection, connection.root(), atoms.supported, XCB_ATOM_ATOM);
    return supported && std::ranges::find(*supported, atoms.moveresize) != supported->end();
}

x11::X11Result<void> request_size(
    const x11::Connection& connection, const Atoms& atoms, xcb_window_t window, WindowSize size)
{
    // A window manager may override a client's own configure request; its EWMH message is the
    // way to ask it directly.
    if (supports_moveresize(connection, atoms)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms.moveresize;
        message.data.data32[0] = gravity_north_west | moveresize_width | moveresize_height | source_pager;
        message.data.data32[3] = size.width;
        message.data.data32[4] = size.height;
        auto cookie = xcb_send_event_checked(connection.raw(), 0, connection.root(),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        return x11::check_request(connection.raw(), cookie, "send_event");
    }
    const std::uint32_t values[] = {size.width, size.height};
    auto cookie = xcb_configure_window_checked(
        connection.raw(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    return x11::check_request(connection.raw(), cookie, "configure_window");
}

// The size was accepted once the request went through; waiting a little lets a window manager or
// the owner apply it, and notices a window that closed instead.
ResizeOutcome await_size(const x11::Connection& connection, xcb_window_t window, WindowSize wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + size_poll_bound;
    for (;;) {
        auto size = x11::window_size(connection, window);
        if (!size)
            return size.error().is_missing_window() ? ResizeOutcome::NotFound : ResizeOutcome::Accepted;
        if (size->width == wanted.width && size->height == wanted.height)
            return ResizeOutcome::Accepted;
        if (std::chrono::steady_clock::now() >= deadline)
            return ResizeOutcome::Accepted;
        std::this_thread::sleep_for(size_poll_interval);
    }
}

ResizeOutcome resize_on(const x11::Connection& connection, std::uint32_t window_id, double width, double height)
{
    auto atoms = intern_atoms(connection);
    if (!atoms)
        return ResizeOutcome::NotFound;
    auto entry = window_entry(connection, *atoms, window_id);
    if (!entry)
        return entry.error();
    // This path is for other applications; our own windows are sized by their own code.
    if (entry->owner_pid == static_cast<std::uint32_t>(getpid()))
        return ResizeOutcome::NotFound;
    auto owned = owner_windows(connection, *atoms, entry->owner_pid);
    if (!owned)
        return owned.error();
    auto match = match_window(entry->bounds, entry->name, owned->candidates);
    if (!match)
        return ResizeOutcome::NotFound;
    auto size = usable_size(width, height);
    if (!size)
        return ResizeOutcome::Refused;
    xcb_window_t target = owned->ids[*match];
    auto requested = request_size(connection, *atoms, target, *size);
    if (!requested)
        return outcome_of_refusal(requested.error());
    return await_size(connection, target, *size);
}

std::optional<std::uint16_t> usable_side(double side)
{
    if (!std::isfinite(side))
        return std::nullopt;
    double rounded = std::round(side);
    if (rounded < 1 || rounded > largest_side)
        return std::nullopt;
    return static_cast<std::uint16_t>(rounded);
}

} // namespace

std::int32_t resize_code(ResizeOutcome outcome)
{
    switch (outcome) {
    case ResizeOutcome::Accepted:
        return 0;
    case ResizeOutcome::NotTrusted:
        return 1;
    case ResizeOutcome::NotFound:
        return 2;
    case ResizeOutcome::Refused:
        break;
    }
    return 3;
}

std::optional<WindowSize> usable_size(double width, double height)
{
    auto usable_width = usable_side(width);
    auto usable_height = usable_side(height);
    if (!usable_width || !usable_height)
        return std::nullopt;
    return WindowSize{*usable_width, *usable_height};
}

ResizeOutcome resize_window(std::uint32_t window_id, double width, double height)
{
    // Without a display no other client's window can be reached at all, whatever the id.
    auto connection = x11::Connection::open();
    if (!connection)
        return ResizeOutcome::NotTrusted;
    return resize_on(*connection, window_id, width, height);
}

} // namespace pellix_bridge::windows
