#pragma once

// The commands of pellix-analyze, one entry each; later analyses add theirs to the table.

#include <span>

#include "pellix_tools/command_table.hpp"

namespace pellix_analyze {

using pellix_tools::Command;
using pellix_tools::CommandOutcome;

std::span<const Command> commands();

} // namespace pellix_analyze
