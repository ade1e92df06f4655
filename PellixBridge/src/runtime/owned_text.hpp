#pragma once

// Texts handed across the C boundary: allocated with the C allocator so that pellix_string_free
// (plain free) releases them.

#include <string_view>

namespace pellix_bridge::runtime {

// A NUL-terminated malloc'd copy of `text`; null only when the allocator is exhausted.
char* duplicate_text(std::string_view text) noexcept;

} // namespace pellix_bridge::runtime
