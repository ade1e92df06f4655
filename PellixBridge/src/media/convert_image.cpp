/*
 * Makes a scaled JPEG copy of a picture. The source is read, scaled and encoded in memory, and
 * only then is a sibling file created, filled and committed over the destination. A failure up to
 * the encoding therefore comes before anything is written, and the error of a failed step goes
 * back to the caller.
 */
#include "media/convert_image.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "media/picture_geometry.hpp"
#include "media/read_picture.hpp"
#include "media/sibling_file.hpp"
#include "platform/pictures/jpeg_codec.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace pictures = platform::pictures;

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::unexpected(CoreError::platform(fmt::format("could not write the picture: {}", std::strerror(errno))));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int error = errno;
    // fclose stands first in the test so that the file is closed even after a short write. It also
    // flushes buffered bytes, so its own failure counts as a failed write.
    if (std::fclose(file) != 0 || !written)
        return std::unexpected(CoreError::platform(fmt::format("could not write the picture: {}", std::strerror(error))));
    return {};
}

} // namespace

Result<void> convert_image(const std::filesystem::path& source, const std::filesystem::path& destination, std::int32_t max_pixel_size)
{
    if (max_pixel_size <= 0)
        return std::unexpected(CoreError::invalid_input("the largest size must be above 0"));
    const pictures::Picture picture = PELLIX_TRY(read_picture(source));
    const pictures::Picture shown = lanczos_scaled(picture, fitted_size({picture.width, picture.height}, max_pixel_size));
    const std::string jpeg = PELLIX_TRY(pictures::encode_jpeg(shown, converted_jpeg_quality));

    SiblingFile copy = PELLIX_TRY(SiblingFile::create(destination));
    PELLIX_TRY(write_file(copy.path(), jpeg));
    return copy.commit();
}

} // namespace pellix_bridge::media
