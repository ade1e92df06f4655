#pragma once

// What this process holds that outlives a careless stop: its open file descriptors, and at the X
// server its connections and the resources they own, as the server's X-Resource extension
// counts them. For tests that check a piece of work gives everything back.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>

namespace pellix_testing {

// The entries of /proc/self/fd.
std::size_t open_descriptors();

struct XResources {
    // Connections of this process to the X server, the counting one left out.
    std::size_t clients = 0;
    // Resources those connections own, by the server's name of their type ("WINDOW", "PIXMAP",
    // "SHMSEG", ...).
    std::map<std::string, std::uint32_t> by_type;

    friend bool operator==(const XResources&, const XResources&) = default;
};

// Asks the server on DISPLAY; the problem's text when it cannot be reached or has no X-Resource
// extension (or one too old to name a client's process).
std::expected<XResources, std::string> own_x_resources();

} // namespace pellix_testing
