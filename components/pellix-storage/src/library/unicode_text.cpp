#include "library/unicode_text.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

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

bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    text.remove_prefix(white_space_end(text));
    return text.substr(0, white_space_start(text));
}

std::string_view next_piece(std::string_view& rest)
{
    rest.remove_prefix(white_space_end(rest));
    std::string_view piece = rest.substr(0, first_white_space(rest));
    rest.remove_prefix(piece.size());
    return piece;
}

std::string lower_case(std::string_view text)
{
    // Most titles and queries are ASCII, whose lower-case mapping is A-Z alone; it spares the
    // search a round trip through UTF-16 for every title of the library.
    if (is_ascii(text)) {
        std::string lowered(text);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), decodable_length(text)));
    wide.toLower(icu::Locale::getRoot());
    std::string lowered;
    wide.toUTF8String(lowered);
    return lowered;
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
        if (character < 0)
            out.append(replacement);
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return out;
}

} // namespace pellix_storage::library
