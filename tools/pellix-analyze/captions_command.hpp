#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// captions <transcript.json> [json|srt|vtt]: the caption track of the transcript's own language,
// built as the transcription job builds it, in the form of its caption file (json by default).
// A missing transcript is a failure of its own ("no transcript at <path>").
CommandOutcome captions_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
