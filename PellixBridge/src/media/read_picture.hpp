#pragma once

// Reading a picture file as it is meant to be seen: JPEG with its EXIF orientation, PNG or HEIC,
// told apart by content, never by name.

#include <filesystem>

#include "pellix_core/result.hpp"
#include "platform/pictures/picture.hpp"

namespace pellix_bridge::media {

// The picture upright. Fails for anything but a regular file (a FIFO or a device could block for
// ever), a file over 512 MB, an unknown or damaged picture, and one of more than 100 megapixels
// by its header (refused before decoding).
[[nodiscard]] pellix_core::Result<platform::pictures::Picture> read_picture(const std::filesystem::path& path);

} // namespace pellix_bridge::media
