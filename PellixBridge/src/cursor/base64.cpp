/*
 * Encodes three bytes at a time into four characters, then pads the one or two bytes left over.
 */
#include "cursor/base64.hpp"

#include <cstdint>

namespace pellix_bridge::cursor {

std::string base64(std::string_view bytes)
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended into the rest of the group.
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[index]) << 16 | static_cast<std::uint8_t>(bytes[index + 1]) << 8
            | static_cast<std::uint8_t>(bytes[index + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text.push_back(alphabet[(group >> shift) & 0x3F]);
    }
    const std::size_t rest = bytes.size() - index;
    if (rest == 0)
        return text;
    // The absent bytes count as zero bits, so "M" becomes "TQ==".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[index]) << 16;
    if (rest == 2)
        group |= static_cast<std::uint8_t>(bytes[index + 1]) << 8;
    text.push_back(alphabet[(group >> 18) & 0x3F]);
    text.push_back(alphabet[(group >> 12) & 0x3F]);
    text.push_back(rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=');
    text.push_back('=');
    return text;
}

} // namespace pellix_bridge::cursor
