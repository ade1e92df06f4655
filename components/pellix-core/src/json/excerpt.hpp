#pragma once

// Values quoted in error messages are cut short: a document may hold a string of many megabytes,
// and an error about it must stay a line a person can read.

#include <cstddef>
#include <string>
#include <string_view>

namespace pellix_core::json {

inline constexpr std::size_t excerpt_characters = 100;

// The first `limit` characters of `text`, cut at a character boundary, followed by "…" when
// anything was cut.
std::string excerpt(std::string_view text, std::size_t limit = excerpt_characters);

// The last `limit` characters, after "…" when anything was cut: for what a lexer read last, where
// the offending character is at the end.
std::string excerpt_of_end(std::string_view text, std::size_t limit = excerpt_characters);

} // namespace pellix_core::json
