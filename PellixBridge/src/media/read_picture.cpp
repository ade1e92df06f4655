/*
 * Loads a picture file into memory, recognises its format from the bytes and decodes it the right
 * way up. format_of supplies the functions for the format, and read_picture runs them in a fixed
 * order: declared size, pixel limit, decoding, then the turn for the orientation. A step that
 * fails ends the call with its error.
 */
#include "media/read_picture.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

#include "media/picture_geometry.hpp"
#include "platform/pictures/exif_orientation.hpp"
#include "platform/pictures/heif_decoder.hpp"
#include "platform/pictures/jpeg_codec.hpp"
#include "platform/pictures/png_decoder.hpp"

namespace pellix_bridge::media {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;
namespace pictures = platform::pictures;

// Far above any real photo; a larger "picture" is refused before it is read into memory.
constexpr std::uintmax_t max_picture_file_bytes = 512ULL * 1024 * 1024;

Result<std::vector<std::uint8_t>> read_picture_file(const std::filesystem::path& path)
{
    struct stat status { };
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0)
        return std::unexpected(CoreError::platform(fmt::format("could not open the picture: {}", std::strerror(errno))));
    // A FIFO or a device could block for ever or never end.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(CoreError::platform("not a regular file"));
    if (static_cast<std::uintmax_t>(status.st_size) > max_picture_file_bytes)
        return std::unexpected(CoreError::platform("the picture file is too large"));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(CoreError::platform("could not read the picture"));
    return bytes;
}

// The functions of one format, so that read_picture can run the same steps for each without
// knowing which it has.
struct PictureFormat {
    Result<pictures::PictureSize> (*size)(std::span<const std::uint8_t>);
    Result<pictures::Picture> (*decode)(std::span<const std::uint8_t>);
    // Whether the EXIF orientation still has to be applied after decoding.
    bool exif_oriented;
};

Result<PictureFormat> format_of(std::span<const std::uint8_t> bytes)
{
    if (pictures::looks_like_jpeg(bytes))
        return PictureFormat{&pictures::jpeg_size, &pictures::decode_jpeg, true};
    // With the flag false, read_picture uses orientation 1, for which upright returns the picture
    // as it is.
    if (pictures::looks_like_png(bytes))
        return PictureFormat{&pictures::png_size, &pictures::decode_png, false};
    if (pictures::looks_like_heif(bytes))
        return PictureFormat{&pictures::heif_size, &pictures::decode_heif, false};
    return std::unexpected(CoreError::platform("not a JPEG, PNG or HEIC picture"));
}

} // namespace

Result<pictures::Picture> read_picture(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = PELLIX_TRY(read_picture_file(path));
    const PictureFormat format = PELLIX_TRY(format_of(bytes));
    const pictures::PictureSize declared = PELLIX_TRY(format.size(bytes));
    // The product is taken in 64 bits: 70,000 x 70,000 is 4.9 billion, more than a 32-bit int
    // holds. A side of zero or less is refused with the same message.
    if (declared.width <= 0 || declared.height <= 0
        || static_cast<std::int64_t>(declared.width) * declared.height > pictures::max_picture_pixels)
        return std::unexpected(CoreError::platform("the picture is too large"));
    pictures::Picture decoded = PELLIX_TRY(format.decode(bytes));
    // The orientation is read from the file's bytes and not from the decoded picture, so `bytes`
    // must still be alive here.
    const int orientation = format.exif_oriented ? pictures::exif_orientation(bytes) : 1;
    return upright(std::move(decoded), orientation);
}

} // namespace pellix_bridge::media
