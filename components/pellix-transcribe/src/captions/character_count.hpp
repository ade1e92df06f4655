#pragma once

// Caption lengths are counts of Unicode scalar values. Texts reach the captions as well-formed
// UTF-8 (the transcript reader and the recogniser's layer see to that), so a character is a byte
// that does not continue a sequence.

#include <cstddef>
#include <string_view>

namespace pellix_transcribe::captions {

inline bool starts_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

inline std::size_t character_count(std::string_view text)
{
    std::size_t count = 0;
    for (char byte : text)
        count += starts_character(byte) ? 1 : 0;
    return count;
}

} // namespace pellix_transcribe::captions
