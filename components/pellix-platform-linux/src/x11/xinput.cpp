/*
 * Agrees with the server on a version of the X Input extension. A missing extension gives an empty
 * optional, while a failed request stays an error.
 */
#include "pellix_platform/x11/xinput.hpp"

#include <xcb/xinput.h>

#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_core/result.hpp"

namespace pellix_platform::x11 {

X11Result<std::optional<XInputVersion>> xinput_version(const Connection& connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.raw(), &xcb_input_id);
    if (extension == nullptr || extension->present == 0)
        return std::optional<XInputVersion>{};
    // 2.2 is the highest version offered, and the server answers with no more than that. An older
    // one may answer 2.0, which is passed on for the caller to judge.
    auto cookie = xcb_input_xi_query_version(connection.raw(), 2, 2);
    auto version = PELLIX_TRY(wait_reply(connection.raw(), cookie, xcb_input_xi_query_version_reply, "xi_query_version"));
    return std::optional<XInputVersion>(XInputVersion{version->major_version, version->minor_version});
}

} // namespace pellix_platform::x11
