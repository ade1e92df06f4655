#include "pellix_core/text/lower_case.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pellix_core::text {
namespace {

bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string lower_case(std::string_view text)
{
    // Most titles are ASCII, whose lower-case mapping is A-Z alone; it spares a round trip
    // through UTF-16.
    if (is_ascii(text)) {
        std::string lowered(text);
        std::ranges::transform(lowered, lowered.begin(), ascii_lower);
        return lowered;
    }
    // ICU counts in 32 bits; anything longer is cut there rather than read out of bounds.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    wide.toLower(icu::Locale::getRoot());
    std::string lowered;
    wide.toUTF8String(lowered);
    return lowered;
}

} // namespace pellix_core::text
