#pragma once

// The file a test reads to find the endpoint: {"url":"http://127.0.0.1:<port>/","token":…,"pid":…}.
// It holds the token, so it is readable by its owner alone.

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::endpoint {

struct EndpointInfo {
    std::string url;
    std::string token;
    pid_t pid;
};

// Written into a new mode-0600 file beside `path` and renamed over it, so that a reader waiting
// for the file never sees part of it and a file already there never lends its wider mode. The
// folder must exist.
[[nodiscard]] pellix_core::Result<void> write_endpoint_info(const std::filesystem::path& path, const EndpointInfo& info);

} // namespace pellix_desktop_lib::endpoint
