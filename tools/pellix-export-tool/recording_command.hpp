#pragma once

#include <span>
#include <string>

#include "export_commands.hpp"

namespace pellix_export_tool {

// recording --into <data folder> <recording id> [options]: one recording of that folder's library
// exported by the export service, as the application would, each event printed as its JSON line.
CommandOutcome run_recording(std::span<const std::string> arguments);

} // namespace pellix_export_tool
