/*
 * Walks UTF-8 text with ICU's decoding macros to find white space, cut pieces out of a query and
 * replace ill-formed bytes, and offers quick byte-wise paths for plain ASCII. The scanners return
 * byte offsets that fall between characters, so the views cut from them do not split a character.
 * Trimming and splitting return views into the caller's text, which has to outlive them. A caller
 * checks is_ascii before relying on contains_ascii_folded, which folds nothing beyond A-Z.
 */
#include "library/unicode_text.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pellix_storage::library {
namespace {

// ICU's decoder counts in 32 bits; titles and queries never come near that, and anything longer
// is cut there rather than read out of bounds.
std::int32_t decodable_length(std::string_view text)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

// The decoder gives a negative value for an ill-formed sequence; such a value counts as not white
// space, so it ends a trim and stays inside a piece.
bool is_white_space(UChar32 character)
{
    return character >= 0 && u_hasBinaryProperty(character, UCHAR_WHITE_SPACE);
}

// The offset just past the leading white space.
std::size_t white_space_end(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = decodable_length(text);
    std::int32_t offset = 0;
    while (offset < length) {
        std::int32_t next = offset;
        UChar32 character;
        U8_NEXT(bytes, next, length, character);
        if (!is_white_space(character))
            break;
        // Moves on once the character is known to be white space, so the offset stops in front of
        // the first other character.
        offset = next;
    }
    return static_cast<std::size_t>(offset);
}

// The offset where the trailing white space begins.
std::size_t white_space_start(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t offset = decodable_length(text);
    while (offset > 0) {
        std::int32_t previous = offset;
        UChar32 character;
        // Steps back over one whole character, changing previous; offset follows only if that
        // character was white space.
        U8_PREV(bytes, 0, previous, character);
        if (!is_white_space(character))
            break;
        offset = previous;
    }
    return static_cast<std::size_t>(offset);
}

// The offset of the first white space character, or the length.
std::size_t first_white_space(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = decodable_length(text);
    std::int32_t offset = 0;
    while (offset < length) {
        std::int32_t next = offset;
        UChar32 character;
        U8_NEXT(bytes, next, length, character);
        if (is_white_space(character))
            break;
        offset = next;
    }
    return static_cast<std::size_t>(offset);
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// A byte of 0x80 or more belongs to a non-ASCII character or is ill-formed. The mask tests the top
// bit of eight bytes at once, so byte order does not matter, and the last zero to seven bytes are
// tested singly. Empty text counts as ASCII.
bool is_ascii(std::string_view text)
{
    // Eight bytes at a time: a search asks this of every title in the library.
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, because the text may start at an address
        // not aligned for a 64-bit read.
        std::memcpy(&word, text.data() + at, sizeof word);
        if (word & high_bits)
            return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Folds just the left side, so an upper-case letter in `lowered` can never match.
bool contains_ascii_folded(std::string_view text, std::string_view lowered)
{
    auto found = std::ranges::search(text, lowered, [](char left, char right) { return ascii_lower(left) == right; });
    // Searching for an empty text yields an empty range, the same as finding nothing, so that case
    // is asked for separately and counts as found.
    return lowered.empty() || !found.empty();
}

std::string_view trim_white_space(std::string_view text)
{
    text.remove_prefix(white_space_end(text));
    return text.substr(0, white_space_start(text));
}

// The white space after a piece stays in `rest` and is skipped by the next call: "  big cat" gives
// "big" and leaves " cat", then "cat" and leaves nothing, then an empty piece that tells the
// caller to stop.
std::string_view next_piece(std::string_view& rest)
{
    rest.remove_prefix(white_space_end(rest));
    std::string_view piece = rest.substr(0, first_white_space(rest));
    rest.remove_prefix(piece.size());
    return piece;
}

} // namespace pellix_storage::library

namespace pellix_storage::library {

std::string valid_utf8_or_replaced(std::string_view text)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = decodable_length(text);
    std::string out;
    out.reserve(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        std::int32_t start = offset;
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        // Well-formed characters are copied byte for byte, and each ill-formed part becomes three
        // bytes, so the result can outgrow the reserved size: "a", 0xFF, "b" goes from three bytes
        // to five.
        if (character < 0)
            out.append(replacement);
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return out;
}

} // namespace pellix_storage::library
