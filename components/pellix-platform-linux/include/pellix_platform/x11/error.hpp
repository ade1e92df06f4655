#pragma once

// What went wrong talking to the X server. xcb reports protocol errors as values, so a request on a
// window that has gone away is an ordinary outcome here, never a process exit.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace pellix_platform::x11 {

struct Error {
    // The X protocol error code (XCB_WINDOW, XCB_DRAWABLE, ...); none when the connection itself
    // failed or broke, so that no reply and no error came back.
    std::optional<std::uint8_t> protocol_code;
    // The xcb call that failed, as in "get_geometry".
    std::string call;

    // BadWindow or BadDrawable: the id names no window (any more).
    bool is_missing_window() const;
    std::string display() const;
};

// Named apart from pellix_core::Result, which the code that calls X uses beside it.
template <class T>
using X11Result = std::expected<T, Error>;

} // namespace pellix_platform::x11
