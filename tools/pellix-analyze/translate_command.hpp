#pragma once

#include <span>
#include <string>

#include "analyze_commands.hpp"

namespace pellix_analyze {

// `translate <source> <target> <text>...`: the texts translated as one batch through the media
// module, printed as a JSON array of the translations in their order.
CommandOutcome translate_command(std::span<const std::string> arguments);

} // namespace pellix_analyze
