#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {

X11Result<void> check_request(xcb_connection_t* connection, xcb_void_cookie_t cookie, std::string_view call)
{
    ErrorReply error(xcb_request_check(connection, cookie));
    if (error)
        return std::unexpected(Error{error->error_code, std::string(call)});
    // A broken connection answers no error at all; the request did not reach the server.
    if (xcb_connection_has_error(connection) != 0)
        return std::unexpected(Error{std::nullopt, std::string(call)});
    return {};
}

} // namespace pellix_platform::x11
