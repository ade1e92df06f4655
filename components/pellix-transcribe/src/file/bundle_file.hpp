#pragma once

// Reading and replacing the small text files of a bundle, with the core's errors.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_transcribe::file {

// The whole content of the regular file at `path`, or none when nothing is there. Anything else
// that keeps it from being read (a folder, a FIFO, no permission) is Io.
[[nodiscard]] pellix_core::Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path);

// Replaces the file through "<name>.tmp", flushed and renamed; Io when either step fails.
[[nodiscard]] pellix_core::Result<void> replace_whole_file(const std::filesystem::path& path, std::string_view content);

} // namespace pellix_transcribe::file
