#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// `plan <recording id> [editor.json] --data <data folder>`: the motion of every preview frame as
// compact JSON, for the document in the file given, else the one the editor would open with.
CommandOutcome plan_command(std::span<const std::string> arguments);

// `sample <recording id> <ms> --data <data folder>`: the motion at that recording time, blended
// between the frames of the plan for the editor's document, as compact JSON.
CommandOutcome sample_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
