#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "pellix_core/error.hpp"

namespace pellix_storage::file {

// The whole content of a regular file, in one read from start to end. A folder or another
// kind of file is refused (EISDIR, or EINVAL for the rest) rather than read as empty.
[[nodiscard]] std::expected<std::string, pellix_core::IoError> read_file(const std::filesystem::path& path);

} // namespace pellix_storage::file
