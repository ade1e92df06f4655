#pragma once

// PNG through libpng's simplified reading interface.

#include <cstdint>
#include <span>

#include "pellix_core/result.hpp"
#include "platform/pictures/picture.hpp"

namespace pellix_bridge::platform::pictures {

bool looks_like_png(std::span<const std::uint8_t> bytes);

[[nodiscard]] pellix_core::Result<PictureSize> png_size(std::span<const std::uint8_t> bytes);

// Transparent pixels are laid over black, as a JPEG cannot hold them.
[[nodiscard]] pellix_core::Result<Picture> decode_png(std::span<const std::uint8_t> bytes);

} // namespace pellix_bridge::platform::pictures
