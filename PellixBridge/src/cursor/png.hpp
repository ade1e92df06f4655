#pragma once

// PNG files of pictures held in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pellix_bridge::cursor {

// The PNG bytes of `rgba` (rows of R, G, B, A, alpha not premultiplied); none when libpng
// refuses, as it does for a buffer that does not fit the size.
std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

} // namespace pellix_bridge::cursor
