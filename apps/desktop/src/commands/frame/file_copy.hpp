#pragma once

// The whole content of one open file copied into another, from the current offsets: a clone
// where the file system shares blocks (FICLONE), else a copy in the kernel (copy_file_range),
// else through memory when the two files are on file systems the kernel cannot copy between.
// I/O error with the system's text on failure ("File too large" past the file-size limit); what
// was written by then stays in `to`.

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::commands::frame {

[[nodiscard]] pellix_core::Result<void> copy_file_content(int from, int to);

} // namespace pellix_desktop_lib::commands::frame
