#pragma once

// The Unicode rules that titles and search queries follow: White_Space for trimming and splitting,
// and the full lower-case mapping for title matching. Text is UTF-8; a byte sequence that is not
// well-formed counts as one character that is not white space and is kept as it is.

#include <string>
#include <string_view>

#include "pellix_core/text/lower_case.hpp"
#include "pellix_storage/library/white_space.hpp"

namespace pellix_storage::library {

// The text up to the next White_Space character, after skipping those at the front; empty when
// nothing but white space is left. `rest` moves past the piece.
std::string_view next_piece(std::string_view& rest);

bool is_ascii(std::string_view text);

// Whether `text` holds `lowered` once A-Z are lower-cased: for ASCII text, that is the Unicode
// lower-case mapping, without making a lowered copy.
bool contains_ascii_folded(std::string_view text, std::string_view lowered);

using pellix_core::text::lower_case;

} // namespace pellix_storage::library

namespace pellix_storage::library {

// The text with every ill-formed byte sequence replaced by U+FFFD (one for each maximal
// ill-formed part, as the Unicode standard recommends).
std::string valid_utf8_or_replaced(std::string_view text);

} // namespace pellix_storage::library
