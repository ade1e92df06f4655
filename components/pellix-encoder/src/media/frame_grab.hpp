#pragma once

// One decoded frame of a movie as the viewer sees it.

#include <filesystem>

#include "media/rgb_image.hpp"
#include "pellix_core/result.hpp"

namespace pellix_encoder::media {

// The frame shown at 1 second, else the first frame, rotated upright and scaled down to fit
// `bound` × `bound`. The error text is the cause alone, without a prefix.
[[nodiscard]] pellix_core::Result<RgbImage> grab_upright_frame(const std::filesystem::path& movie, int bound);

} // namespace pellix_encoder::media
