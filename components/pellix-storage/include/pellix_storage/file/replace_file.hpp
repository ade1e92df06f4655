#pragma once

// Replacing a whole file so that neither another reader nor a crash ever sees it half written:
// the content goes to "<name>.tmp" beside the file, is flushed to disk, and is renamed over the
// file in one step; then the folder is flushed so that the rename itself survives a power loss.
//
// Two replacements of the same file must not run at once (they share the temporary file); the
// callers serialise them.

#include <expected>
#include <filesystem>
#include <string_view>

#include "pellix_core/error.hpp"

namespace pellix_storage::file {

// The step of a replacement that failed; every step before it was done.
enum class ReplaceStep {
    // Creating, writing or flushing the temporary file. The target is untouched; a partly
    // written temporary file may remain, and the next replacement overwrites it.
    WriteTemporary,
    // Moving the temporary file over the target. The target is untouched and the complete
    // temporary file remains.
    Rename,
};

struct ReplaceFailure {
    ReplaceStep step;
    pellix_core::IoError error;
};

// "<target>.tmp": "settings.json" is replaced through "settings.json.tmp".
std::filesystem::path temporary_path(const std::filesystem::path& target);

// Writes `content` as the whole new file at `target`, whose folder must exist. The new file is
// created with the default permissions (0666 less the process's file-creation mask). Once the
// rename is done the replacement has succeeded: a folder that then cannot be flushed is logged,
// not reported, since the new content is already what every reader sees.
[[nodiscard]] std::expected<void, ReplaceFailure> replace_file(
    const std::filesystem::path& target, std::string_view content);

} // namespace pellix_storage::file
