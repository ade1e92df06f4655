#include "pellix_core/json/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace pellix_core::json {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct LeadRule {
    std::size_t length;
    // The allowed range of the second byte; it is narrower than 80..BF where a wider range would
    // admit overlong forms, surrogates or code points above U+10FFFF.
    unsigned char second_low;
    unsigned char second_high;
};

// Length zero means the byte can never start a sequence.
LeadRule rule_for(unsigned char lead)
{
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead == 0xE0)
        return {3, 0xA0, 0xBF};
    if (lead == 0xED)
        return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {3, 0x80, 0xBF};
    if (lead == 0xF0)
        return {4, 0x90, 0xBF};
    if (lead == 0xF4)
        return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// How many bytes from `start` form a well-formed sequence (its full length), or, when they do
// not, the negative length of the ill-formed prefix to replace (at least one byte).
std::ptrdiff_t measure(std::string_view text, std::size_t start)
{
    const auto lead = static_cast<unsigned char>(text[start]);
    const LeadRule rule = rule_for(lead);
    if (rule.length == 0)
        return -1;
    std::size_t taken = 1;
    for (; taken < rule.length; ++taken) {
        if (start + taken >= text.size())
            return -static_cast<std::ptrdiff_t>(taken);
        const auto byte = static_cast<unsigned char>(text[start + taken]);
        const unsigned char low = taken == 1 ? rule.second_low : 0x80;
        const unsigned char high = taken == 1 ? rule.second_high : 0xBF;
        if (byte < low || byte > high)
            return -static_cast<std::ptrdiff_t>(taken);
    }
    return static_cast<std::ptrdiff_t>(taken);
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::ptrdiff_t length = measure(text, at);
        if (length < 0)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::string repair_utf8(std::string_view text)
{
    std::string repaired;
    repaired.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::ptrdiff_t length = measure(text, position);
        if (length > 0) {
            repaired.append(text.substr(position, static_cast<std::size_t>(length)));
            position += static_cast<std::size_t>(length);
        } else {
            repaired.append(replacement);
            position += static_cast<std::size_t>(-length);
        }
    }
    return repaired;
}

} // namespace pellix_core::json
