#pragma once

// The X11 side of a listing: what one connection to the X server shows of its monitors and
// top-level windows, with the owners of those windows resolved through /proc. Blocks on the
// server; the caller bounds the wait.

#include "pellix_capture/targets/shareable_content.hpp"
#include "pellix_platform/identity/app_identity.hpp"
#include "pellix_platform/x11/connection.hpp"

namespace pellix_capture::targets {

// Displays, windows that are on screen and the applications owning them (each process resolved
// once), in the server's order. A window that goes away while it is read is left out; any other
// failure of the server is the error.
[[nodiscard]] pellix_platform::x11::X11Result<ShareableContent> read_x11_content(
    const pellix_platform::x11::Connection& connection, DesktopWindows desktop_windows,
    const pellix_platform::identity::DesktopEntries& entries);

} // namespace pellix_capture::targets
