#pragma once

// The log file: rotated once at start, then opened for appending for the life of the process.
// The file and its folders are private to the user (0600, 0700): lines hold window titles, paths
// and the names of call apps. "pellix.log" must be a regular file; a link is never followed.

#include <cstdint>
#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::shell {

inline constexpr std::uintmax_t log_rotation_size = 5'242'880;

// Creates `folder` with its missing parents (new ones 0700); failures are left to the open.
void create_log_folder(const std::filesystem::path& folder);

// "pellix.log" larger than log_rotation_size becomes "pellix.previous.log", over an older one.
// Nothing happens when it is missing, not larger, or not a regular file; a failed rename is
// ignored.
void rotate_log(const std::filesystem::path& folder);

// Opens "pellix.log" for appending (created 0600), close-on-exec. Refuses a link, a folder or
// any other non-regular file.
[[nodiscard]] pellix_core::Result<int> open_log_file(const std::filesystem::path& path);

} // namespace pellix_desktop_lib::shell
