#pragma once

// Titles are trimmed of Unicode white space (the White_Space property) wherever they are made:
// by a rename here, and by whoever names a new recording from a file.

#include <string_view>

namespace pellix_storage::library {

// Without the characters of the White_Space property at both ends. A byte sequence that is not
// well-formed UTF-8 counts as a character that is not white space.
std::string_view trim_white_space(std::string_view text);

} // namespace pellix_storage::library
