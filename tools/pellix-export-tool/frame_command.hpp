#pragma once

#include <span>
#include <string>

#include "export_commands.hpp"

namespace pellix_export_tool {

// frame <job.json> <index> <screen.png> [--camera <png>] <out.png>: draws output frame `index` of
// the job from the pictures given as the screen's and the camera's at that frame, and writes it as
// a PNG. Prints {"frame": <the PNG's path>, "warnings": [the compositor's warnings]}.
CommandOutcome run_frame(std::span<const std::string> arguments);

} // namespace pellix_export_tool
