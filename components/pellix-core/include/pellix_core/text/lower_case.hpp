#pragma once

// Case-insensitive ordering and matching of text that people read: titles, application names.

#include <string>
#include <string_view>

namespace pellix_core::text {

// The Unicode lower-case mapping of the whole text (language-neutral, "İ" and final sigma
// included); ill-formed bytes become U+FFFD.
std::string lower_case(std::string_view text);

} // namespace pellix_core::text
