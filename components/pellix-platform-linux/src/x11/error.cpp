/*
 * Turns X failures into text and tells them apart: with a protocol code the server refused a
 * request, without one there is no X error to name.
 */
#include "pellix_platform/x11/error.hpp"

#include <xcb/xproto.h>

namespace pellix_platform::x11 {

bool Error::is_missing_window() const
{
    // Requests that accept any drawable report a vanished window as a bad drawable.
    return protocol_code == XCB_WINDOW || protocol_code == XCB_DRAWABLE;
}

std::string Error::display() const
{
    if (!protocol_code)
        return call + ": connection to the X server failed";
    return call + ": X error " + std::to_string(*protocol_code);
}

} // namespace pellix_platform::x11
