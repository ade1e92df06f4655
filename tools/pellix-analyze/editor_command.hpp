#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// `editor-state <recording id> --data <data folder>`: what the editor opens the recording with,
// with the data folder's settings as the defaults, as compact JSON.
CommandOutcome editor_state_command(std::span<const std::string> arguments);

// `auto-zoom <recording id> [scale] --data <data folder>`: the zoom regions the recording's clicks
// suggest, at the scale given (2 when left out) clamped to 1..5. InvalidInput "this recording has
// no cursor data" when it has no "cursor.jsonl".
CommandOutcome auto_zoom_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
