#pragma once

// Reads "cursor.jsonl" and "keys.jsonl" back in file order. A crash while recording can leave a
// last line without its line feed, cut anywhere: such a line is taken when it is whole and
// otherwise ignored, so the recording stays readable. Every other line must be of the file's form;
// the first that is not is a Serialization error "line N: why" (N from 1).

#include <filesystem>
#include <vector>

#include "pellix_capture/telemetry/telemetry_lines.hpp"
#include "pellix_core/result.hpp"

namespace pellix_capture::telemetry {

// Each line {"t","x","y","b","c"}: t a 32-bit unsigned integer, x and y numbers, b 0 to 255 (any
// value but 0 is pressed), c one of the nine kind names. The I/O error when the file cannot be read.
[[nodiscard]] pellix_core::Result<std::vector<CursorEvent>> read_cursor_events(const std::filesystem::path& path);

// Each line {"k","t"}: k a text, t a 32-bit unsigned integer.
[[nodiscard]] pellix_core::Result<std::vector<KeyPress>> read_key_presses(const std::filesystem::path& path);

} // namespace pellix_capture::telemetry
