#pragma once

// The commands of pellix-export-tool, one entry each; later ones add theirs to the table.

#include <span>

#include "pellix_tools/command_table.hpp"

namespace pellix_export_tool {

using pellix_tools::Command;
using pellix_tools::CommandOutcome;

std::span<const Command> commands();

} // namespace pellix_export_tool
