/*
 * Reads the orientation tag of a JPEG and answers 1 wherever it is missing or malformed, so the
 * result stays within 1 to 8.
 */
#include "platform/pictures/exif_orientation.hpp"

#include <memory>

#include <libexif/exif-data.h>

namespace pellix_bridge::platform::pictures {
namespace {

struct ExifDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

int exif_orientation(std::span<const std::uint8_t> jpeg)
{
    // libexif finds the APP1 block among the JPEG's markers itself.
    const std::unique_ptr<ExifData, ExifDeleter> data(
        exif_data_new_from_data(jpeg.data(), static_cast<unsigned int>(jpeg.size())));
    if (!data)
        return 1;
    const ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return 1;
    // The EXIF block states its own byte order: 00 06 is 6 in big-endian, but 1536 in
    // little-endian, which would end as 1.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

} // namespace pellix_bridge::platform::pictures
