#pragma once

// Language identifiers as the back end sends them ("en", "en-US", "pt_BR") and as Apertium names
// the sides of its modes ("eng", "spa", "eng_US"), brought to one form so that they compare.

#include <optional>
#include <string>
#include <string_view>

namespace pellix_bridge::translation {

// The minimal identifier of a language: its primary subtag lower-cased, in the two-letter ISO
// 639-1 form where the table knows one ("eng" -> "en", "EN-us" -> "en"); a code the table does not
// know stays as it is ("ast"). None when the primary subtag is not 2 to 8 ASCII letters, so a text
// such as "-d evil" names no language at all.
std::optional<std::string> minimal_language(std::string_view identifier);

// The region or variant after the primary subtag, upper-cased ("en-us" -> "US"); empty when there
// is none.
std::string language_region(std::string_view identifier);

} // namespace pellix_bridge::translation
