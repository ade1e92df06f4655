#pragma once

#include <string>
#include <string_view>

namespace pellix_core::json {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Well-formed text comes back unchanged; each maximal ill-formed subpart (as Unicode defines it)
// becomes one U+FFFD, so a truncated sequence costs one replacement, not one per byte. For text
// from outside (window titles, the media module's replies) that must never reach JSON raw.
std::string repair_utf8(std::string_view text);

} // namespace pellix_core::json
