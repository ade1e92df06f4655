#pragma once

// Owned xcb replies and errors, and the two ways to wait for the server's answer: a reply, or the
// error of a checked request that has none.

#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>

#include <xcb/xcb.h>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// xcb allocates replies and errors with malloc and leaves them to the caller.
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;
using ErrorReply = Reply<xcb_generic_error_t>;

// The reply of `cookie`, read with the matching xcb_*_reply function; the server's error, or a
// broken connection, as an Error naming `call`.
template <class Cookie, class ReplyFn>
auto wait_reply(xcb_connection_t* connection, Cookie cookie, ReplyFn reply_fn, std::string_view call)
    -> X11Result<
        Reply<std::remove_pointer_t<std::invoke_result_t<ReplyFn, xcb_connection_t*, Cookie, xcb_generic_error_t**>>>>
{
    using Value = std::remove_pointer_t<std::invoke_result_t<ReplyFn, xcb_connection_t*, Cookie, xcb_generic_error_t**>>;
    xcb_generic_error_t* raw_error = nullptr;
    Reply<Value> reply(reply_fn(connection, cookie, &raw_error));
    ErrorReply error(raw_error);
    if (reply)
        return reply;
    if (error)
        return std::unexpected(Error{error->error_code, std::string(call)});
    return std::unexpected(Error{std::nullopt, std::string(call)});
}

// Waits for a request made with its *_checked variant and gives the error it caused, if any.
X11Result<void> check_request(xcb_connection_t* connection, xcb_void_cookie_t cookie, std::string_view call);

} // namespace pellix_platform::x11
