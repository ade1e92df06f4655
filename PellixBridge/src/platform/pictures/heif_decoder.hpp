#pragma once

// HEIC and other HEIF pictures through libheif: the primary picture, with the rotation and
// mirroring the file asks for already applied (libheif does that while decoding).

#include <cstdint>
#include <span>

#include "pellix_core/result.hpp"
#include "platform/pictures/picture.hpp"

namespace pellix_bridge::platform::pictures {

bool looks_like_heif(std::span<const std::uint8_t> bytes);

// The primary picture's size as displayed.
[[nodiscard]] pellix_core::Result<PictureSize> heif_size(std::span<const std::uint8_t> bytes);

// The primary picture upright, its alpha left out.
[[nodiscard]] pellix_core::Result<Picture> decode_heif(std::span<const std::uint8_t> bytes);

} // namespace pellix_bridge::platform::pictures
