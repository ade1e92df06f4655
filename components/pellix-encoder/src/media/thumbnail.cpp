/*
 * Makes a JPEG thumbnail in two steps: grab one upright frame within the bound, then hand it to
 * the JPEG writer.
 */
#include "pellix_encoder/media/thumbnail.hpp"

#include <string>

#include "media/frame_grab.hpp"
#include "media/jpeg_file.hpp"

namespace pellix_encoder::media {

namespace {

constexpr int thumbnail_bound = 640;

} // namespace

pellix_core::Result<void> write_thumbnail(const std::filesystem::path& movie, const std::filesystem::path& output)
{
    const std::string& native = movie.native();
    if (native.empty() || native.find('\0') != std::string::npos)
        return std::unexpected(pellix_core::CoreError::platform("thumbnail: invalid video path"));
    auto image = grab_upright_frame(movie, thumbnail_bound);
    if (!image)
        return std::unexpected(pellix_core::CoreError::platform("thumbnail: " + image.error().message()));
    // These errors already carry the "thumbnail: " prefix, unlike those of the grab, so they pass
    // through unchanged.
    return write_jpeg_file(*image, output);
}

} // namespace pellix_encoder::media
