#pragma once

// The XInput extension, through which raw key and button events are observed.

#include <cstdint>
#include <optional>

#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

struct XInputVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

// The version the server agrees to speak when asked for 2.2; none when it lacks the extension.
[[nodiscard]] X11Result<std::optional<XInputVersion>> xinput_version(const Connection& connection);

} // namespace pellix_platform::x11
