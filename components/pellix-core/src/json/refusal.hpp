#pragma once

// The errors of text the cursor refused, each placed at the byte where reading stopped (`at`).

#include <cstddef>
#include <string_view>

#include "pellix_core/json/error.hpp"

namespace pellix_core::json {

JsonError too_deep_error(std::size_t at);
// A NUL byte after the document.
JsonError trailing_error(std::string_view text, std::size_t at);
// Any other refusal of `text`, worded by nlohmann's parser.
JsonError syntax_error_of(std::string_view text, std::size_t at);

} // namespace pellix_core::json
