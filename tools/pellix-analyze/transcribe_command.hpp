#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// `transcribe <recording id> --data <data folder> [--locale <locale>] [--translate <language>...]`:
// the recording transcribed by the real transcription service (en-US when no locale is given),
// then translated into each language, printed as the service's events, one JSON line each.
CommandOutcome transcribe_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
