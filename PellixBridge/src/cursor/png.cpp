/*
 * Encodes RGBA pixels as a PNG in memory through libpng's simplified interface, in two passes: the
 * first measures, the second writes into a string of that size.
 */
#include "cursor/png.hpp"

#include <png.h>

namespace pellix_bridge::cursor {

std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)
{
    // Widened before multiplying, so the product is not computed in 32 bits; 2 × 3 pixels need
    // exactly 24 bytes.
    if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        return std::nullopt;
    // The simplified interface reports failures by its result, with no longjmp through our frames.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A null buffer asks for the byte count alone; the row stride of 0 means tightly packed rows.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

} // namespace pellix_bridge::cursor
