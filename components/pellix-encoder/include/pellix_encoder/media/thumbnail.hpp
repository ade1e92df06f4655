#pragma once

// The library's picture of a recording ("thumbnail.jpg").

#include <filesystem>

#include "pellix_core/result.hpp"

namespace pellix_encoder::media {

// Writes the frame shown at 1 second, or the first frame when there is none at 1 second, upright
// (a rotated movie's display rotation applied), scaled down to fit 640 × 640 with its aspect
// ratio kept, as a JPEG file at `output`, replacing any file there. The file appears complete or
// not at all. Errors are platform errors whose text begins with "thumbnail: ".
[[nodiscard]] pellix_core::Result<void> write_thumbnail(
    const std::filesystem::path& movie, const std::filesystem::path& output);

} // namespace pellix_encoder::media
