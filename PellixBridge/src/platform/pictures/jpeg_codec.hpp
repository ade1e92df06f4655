#pragma once

// JPEG through TurboJPEG.

#include <cstdint>
#include <span>
#include <string>

#include "pellix_core/result.hpp"
#include "platform/pictures/picture.hpp"

namespace pellix_bridge::platform::pictures {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The size its header declares; a platform error naming TurboJPEG's complaint otherwise.
[[nodiscard]] pellix_core::Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes);

// The picture as stored, without applying any EXIF orientation.
[[nodiscard]] pellix_core::Result<Picture> decode_jpeg(std::span<const std::uint8_t> bytes);

// The JPEG bytes of `picture` at `quality` (1 to 100), 4:2:0.
[[nodiscard]] pellix_core::Result<std::string> encode_jpeg(const Picture& picture, int quality);

} // namespace pellix_bridge::platform::pictures
