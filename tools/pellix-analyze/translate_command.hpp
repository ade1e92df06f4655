#pragma once

#include <span>
#include <string_view>

namespace pellix_analyze {

inline constexpr std::string_view translate_usage = "pellix-analyze translate <source> <target> <text>...";

// `translate <source> <target> <text>...`: the texts translated as one batch through the media
// module, one translation a line in their order. 0 on success; 1 with the error on standard error
// when the module fails; 2 when arguments are missing.
int translate_command(std::span<const std::string_view> arguments);

} // namespace pellix_analyze
