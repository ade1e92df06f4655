/*
 * Shortens UTF-8 text by counting the bytes that start a character, so a cut cannot fall inside a
 * multi-byte sequence.
 */
#include "excerpt.hpp"

namespace pellix_core::json {
namespace {

bool starts_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

} // namespace

std::string excerpt(std::string_view text, std::size_t limit)
{
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // With limit 2, "abc" stops at the third start and gives "ab…", while "ab" comes back
        // whole.
        if (starts_character(text[at]) && characters++ == limit)
            return std::string(text.substr(0, at)) + "…";
    }
    return std::string(text);
}

std::string excerpt_of_end(std::string_view text, std::size_t limit)
{
    std::size_t characters = 0;
    for (std::size_t at = text.size(); at > 0; --at) {
        // Reaching the limit at the very first byte means nothing was cut.
        if (starts_character(text[at - 1]) && ++characters == limit)
            return at == 1 ? std::string(text) : "…" + std::string(text.substr(at - 1));
    }
    return std::string(text);
}

} // namespace pellix_core::json
