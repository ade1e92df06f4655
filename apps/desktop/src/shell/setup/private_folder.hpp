#pragma once

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::shell::setup {

// Makes `folder` and every missing parent with mode 0700 (less the file-creation mask): the data
// folder holds the library's transcripts and the settings, which are nobody else's business. A
// folder already there keeps its mode. Io error naming the part that could not be made.
[[nodiscard]] pellix_core::Result<void> create_private_folders(const std::filesystem::path& folder);

} // namespace pellix_desktop_lib::shell::setup
