#pragma once

#include <filesystem>

#include "media/rgb_image.hpp"
#include "pellix_core/result.hpp"

namespace pellix_encoder::media {

// Writes the image as a JPEG through a temporary file beside `output` that is then renamed over
// it. Errors: "thumbnail: invalid output path", "thumbnail: cannot create file",
// "thumbnail: could not write JPEG".
[[nodiscard]] pellix_core::Result<void> write_jpeg_file(const RgbImage& image, const std::filesystem::path& output);

} // namespace pellix_encoder::media
