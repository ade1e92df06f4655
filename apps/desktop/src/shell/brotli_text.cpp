#include "shell/brotli_text.hpp"

#include <brotli/decode.h>

namespace pellix_desktop_lib::shell {

std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size)
{
    // One byte more than expected, so that a longer stream is told from an exact one; the
    // decoder writes every byte kept, so none is filled beforehand.
    std::string out;
    bool decoded = false;
    out.resize_and_overwrite(size + 1, [&](char* data, std::size_t room) {
        std::size_t written = room;
        decoded = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                      &written, reinterpret_cast<std::uint8_t*>(data))
                == BROTLI_DECODER_RESULT_SUCCESS
            && written == size;
        return decoded ? written : 0;
    });
    if (!decoded)
        return std::nullopt;
    return out;
}

} // namespace pellix_desktop_lib::shell
