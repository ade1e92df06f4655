/*
 * Recognises PNG data, reads its size and decodes it to packed RGB. Reading takes two steps on one
 * png_image: begin() fills in the header's fields, which is enough for the size, and decoding then
 * sets the output format and finishes the read into a buffer of matching size.
 */
#include "platform/pictures/png_decoder.hpp"

#include <cstring>

#include <fmt/format.h>
#include <png.h>

namespace pellix_bridge::platform::pictures {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

// The simplified interface keeps its state in the png_image; png_image_free releases it.
class PngReading {
public:
    PngReading()
    {
        // libpng expects a zeroed structure with the version set before reading begins.
        std::memset(&m_image, 0, sizeof m_image);
        m_image.version = PNG_IMAGE_VERSION;
    }
    // A copy would share libpng's internal state, and both destructors would free it.
    PngReading(const PngReading&) = delete;
    PngReading& operator=(const PngReading&) = delete;
    ~PngReading() { png_image_free(&m_image); }

    png_image& image() { return m_image; }
    CoreError failure(std::string_view call) const
    {
        return CoreError::platform(fmt::format("{}: {}", call, m_image.message));
    }

private:
    png_image m_image;
};

Result<void> begin(PngReading& reading, std::span<const std::uint8_t> bytes)
{
    if (png_image_begin_read_from_memory(&reading.image(), bytes.data(), bytes.size()) == 0)
        return std::unexpected(reading.failure("png_image_begin_read_from_memory"));
    return {};
}

} // namespace

bool looks_like_png(std::span<const std::uint8_t> bytes)
{
    // The length is tested first because the comparison reads all 8 signature bytes.
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

Result<PictureSize> png_size(std::span<const std::uint8_t> bytes)
{
    PngReading reading;
    PELLIX_TRY(begin(reading, bytes));
    return PictureSize{static_cast<int>(reading.image().width), static_cast<int>(reading.image().height)};
}

Result<Picture> decode_png(std::span<const std::uint8_t> bytes)
{
    PngReading reading;
    PELLIX_TRY(begin(reading, bytes));
    png_image& image = reading.image();
    // Must be set before PNG_IMAGE_SIZE, which depends on it: 10 x 4 pixels at 3 bytes each give
    // 120.
    image.format = PNG_FORMAT_RGB;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    const png_color black{0, 0, 0};
    if (png_image_finish_read(&image, &black, picture.rgb.data(), 0, nullptr) == 0)
        return std::unexpected(reading.failure("png_image_finish_read"));
    return picture;
}

} // namespace pellix_bridge::platform::pictures
