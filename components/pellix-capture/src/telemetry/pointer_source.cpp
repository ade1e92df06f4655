#include "telemetry/pointer_source.hpp"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <poll.h>
#include <time.h>
#include <xcb/xinput.h>

#include "pellix_core/time/host_clock.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_platform/x11/xinput.hpp"

namespace pellix_capture::telemetry {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
using pellix_core::time::host_time_ns;
namespace x11 = pellix_platform::x11;

CoreError x11_error(const x11::Error& error)
{
    return CoreError::platform(error.display());
}

// Raw events reach the root whatever window the pointer is over, and need no grab.
bool watch_raw_input(const x11::Connection& connection)
{
    auto version = x11::xinput_version(connection);
    if (!version || !*version || (*version)->major < 2)
        return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    auto cookie = xcb_input_xi_select_events_checked(connection.raw(), connection.root(), 1, &mask.head);
    return x11::check_request(connection.raw(), cookie, "xi_select_events").has_value();
}

} // namespace

Result<PointerSource> PointerSource::open()
{
    auto connection = x11::Connection::open();
    if (!connection)
        return std::unexpected(x11_error(connection.error()));
    const bool watched = watch_raw_input(*connection);
    return PointerSource(std::move(*connection), watched);
}

bool PointerSource::input_seen()
{
    if (!m_watched)
        return true;
    bool seen = false;
    auto next_event = m_request ? xcb_poll_for_queued_event : xcb_poll_for_event;
    // Every event here is raw input: nothing else is selected on this connection.
    while (xcb_generic_event_t* event = next_event(m_connection.raw())) {
        std::free(event);
        seen = true;
    }
    return seen || xcb_connection_has_error(m_connection.raw()) != 0;
}

bool PointerSource::wait_for_input(std::int64_t deadline_ns)
{
    xcb_connection_t* raw = m_connection.raw();
    // Events read along with an earlier reply wait in xcb's queue, where poll(2) cannot see them.
    bool seen = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(raw)) {
        std::free(event);
        seen = true;
    }
    if (seen)
        return true;
    pollfd descriptor{xcb_get_file_descriptor(raw), POLLIN, 0};
    for (;;) {
        const std::int64_t left_ns = deadline_ns - host_time_ns();
        if (left_ns <= 0)
            return false;
        const int ready = ::poll(
            m_watched ? &descriptor : nullptr, m_watched ? 1 : 0, static_cast<int>((left_ns + 999'999) / 1'000'000));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return input_seen();
    }
}

void PointerSource::prefetch(std::int64_t now_ns)
{
    if (m_request)
        return;
    m_request = xcb_query_pointer(m_connection.raw(), m_connection.root());
    m_request_time = now_ns;
    xcb_flush(m_connection.raw());
}

void PointerSource::drop_prefetched()
{
    if (m_request)
        std::free(xcb_query_pointer_reply(m_connection.raw(), *std::exchange(m_request, std::nullopt), nullptr));
}

Result<PointerState> PointerSource::pointer()
{
    xcb_connection_t* raw = m_connection.raw();
    if (!m_request) {
        m_request = xcb_query_pointer(raw, m_connection.root());
        m_request_time = host_time_ns();
    }
    const xcb_query_pointer_cookie_t cookie = *std::exchange(m_request, std::nullopt);
    auto reply = x11::wait_reply(raw, cookie, xcb_query_pointer_reply, "query_pointer");
    if (!reply)
        return std::unexpected(x11_error(reply.error()));
    return PointerState{
        double((*reply)->root_x), double((*reply)->root_y), ((*reply)->mask & XCB_BUTTON_MASK_1) != 0, m_request_time};
}

Result<std::optional<Area>> PointerSource::window_bounds(std::uint32_t window_id)
{
    xcb_connection_t* raw = m_connection.raw();
    // Both requests go out before either answer is awaited: one round trip instead of two.
    auto geometry_cookie = xcb_get_geometry(raw, window_id);
    auto origin_cookie = xcb_translate_coordinates(raw, window_id, m_connection.root(), 0, 0);
    auto geometry = x11::wait_reply(raw, geometry_cookie, xcb_get_geometry_reply, "get_geometry");
    auto origin = x11::wait_reply(raw, origin_cookie, xcb_translate_coordinates_reply, "translate_coordinates");
    for (const auto* failure : {geometry ? nullptr : &geometry.error(), origin ? nullptr : &origin.error()}) {
        if (failure != nullptr && !failure->is_missing_window())
            return std::unexpected(x11_error(*failure));
    }
    if (!geometry || !origin)
        return std::optional<Area>();
    return Area{
        double((*origin)->dst_x), double((*origin)->dst_y), double((*geometry)->width), double((*geometry)->height)};
}

} // namespace pellix_capture::telemetry
