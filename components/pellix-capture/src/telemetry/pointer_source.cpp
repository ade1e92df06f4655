#include "telemetry/pointer_source.hpp"

#include "pellix_platform/x11/reply.hpp"

namespace pellix_capture::telemetry {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace x11 = pellix_platform::x11;

CoreError x11_error(const x11::Error& error)
{
    return CoreError::platform(error.display());
}

} // namespace

Result<PointerSource> PointerSource::open()
{
    auto connection = x11::Connection::open();
    if (!connection)
        return std::unexpected(x11_error(connection.error()));
    return PointerSource(std::move(*connection));
}

Result<PointerState> PointerSource::pointer()
{
    xcb_connection_t* raw = m_connection.raw();
    auto reply = x11::wait_reply(raw, xcb_query_pointer(raw, m_connection.root()), xcb_query_pointer_reply, "query_pointer");
    if (!reply)
        return std::unexpected(x11_error(reply.error()));
    return PointerState{double((*reply)->root_x), double((*reply)->root_y), ((*reply)->mask & XCB_BUTTON_MASK_1) != 0};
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
    return Area{double((*origin)->dst_x), double((*origin)->dst_y), double((*geometry)->width), double((*geometry)->height)};
}

} // namespace pellix_capture::telemetry
