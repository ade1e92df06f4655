#pragma once

// The language pairs that Debian packages Apertium data for, whether installed here or not.

#include <string_view>

namespace pellix_bridge::translation {

// Whether a package translates between the two minimal identifiers ("en", "ca"), in either
// direction: a pair's package serves both of its directions.
bool is_packaged_pair(std::string_view source, std::string_view target);

} // namespace pellix_bridge::translation
