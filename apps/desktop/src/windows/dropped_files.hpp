#pragma once

// The files of a drop on a window: the "text/uri-list" the drag carries, one URI a line, taken
// as local files only. An entry counts when it is a "file:" URI with no host or "localhost",
// percent-decoded once to an absolute path without NUL, naming a regular file (after links);
// folders, FIFOs, devices, missing files, remote URIs and comment lines are left out. The order
// of the list is kept.

#include <string>
#include <string_view>
#include <vector>

namespace pellix_desktop_lib::windows {

std::vector<std::string> dropped_files(std::string_view uri_list);

// The uri-list a test's list stands for: an absolute path becomes its "file:" URI, anything
// else is kept as it was written (a remote URI, a relative path, a malformed entry).
std::string uri_list_of(const std::vector<std::string>& entries);

} // namespace pellix_desktop_lib::windows
