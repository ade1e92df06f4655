#pragma once

// Brotli decompression of one whole file whose size is known beforehand.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellix_desktop_lib::shell {

// None when `compressed` is not a Brotli stream of exactly `size` bytes.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size);

} // namespace pellix_desktop_lib::shell
