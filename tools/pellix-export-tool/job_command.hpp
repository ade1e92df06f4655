#pragma once

#include <span>
#include <string>

#include "export_commands.hpp"

namespace pellix_export_tool {

// job <job.json> [--lossless]: the whole export through the module, progress on standard error.
CommandOutcome run_job(std::span<const std::string> arguments);

} // namespace pellix_export_tool
