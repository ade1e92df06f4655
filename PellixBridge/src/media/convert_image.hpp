#pragma once

// A JPEG copy of a picture, upright and scaled down to a maximum size, as background pictures are
// kept.

#include <cstdint>
#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_bridge::media {

inline constexpr int converted_jpeg_quality = 90;

// Reads the regular file `source` (JPEG with its EXIF orientation, PNG or HEIC; the format by its
// content, never by its name), turns it upright, shrinks it with Lanczos so that its longer side
// is at most `max_pixel_size` (smaller pictures keep their size) and writes it as a JPEG of
// quality 90 beside `destination`, then renames it over it. Fails, leaving `destination` as it
// was, for a `max_pixel_size` of 0 or less, an unknown or damaged picture, one of more than 100
// megapixels by its header (refused before decoding), or a destination that cannot be written.
[[nodiscard]] pellix_core::Result<void> convert_image(
    const std::filesystem::path& source, const std::filesystem::path& destination, std::int32_t max_pixel_size);

} // namespace pellix_bridge::media
