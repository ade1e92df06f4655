#pragma once

// The process's logging, set up once at start before anything logs: the log folder and its
// rotation, the filter from PELLIX_LOG, the file sink (or standard error when the file cannot be
// opened) as the primary sink, and GLib's log writer routed into the same sink and filter.

#include <filesystem>

namespace pellix_desktop_lib::shell {

// Returns the path of "pellix.log", opened or not: crash entries try it whatever happened here.
std::filesystem::path start_logging();

} // namespace pellix_desktop_lib::shell
