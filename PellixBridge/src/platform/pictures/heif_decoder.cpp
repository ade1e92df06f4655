/*
 * Recognises HEIF data in memory, reports the size of its primary picture or decodes it into
 * packed RGB rows. Size and decoding share one opening step, which returns the libheif context
 * together with the picture's handle. Decoding asks for interleaved RGB and copies it out row by
 * row, because libheif's rows may be padded. Each libheif object is held by a unique_ptr, so an
 * early error return releases what was opened.
 */
#include "platform/pictures/heif_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <libheif/heif.h>

namespace pellix_bridge::platform::pictures {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// Without a message from libheif the text still names the call, as in "heif_decode_image: failed".
CoreError failure(std::string_view call, const heif_error& error)
{
    return CoreError::platform(fmt::format("{}: {}", call, error.message != nullptr ? error.message : "failed"));
}

// The context reads the bytes in place: they must outlive it, which the callers' spans do.
struct OpenPicture {
    Context context;
    // Declared after the context, so it is released before it.
    Handle primary;
};

Result<OpenPicture> open_primary(std::span<const std::uint8_t> bytes)
{
    Context context(heif_context_alloc());
    if (!context)
        return std::unexpected(CoreError::platform("heif_context_alloc failed"));
    const heif_error read = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
    if (read.code != heif_error_Ok)
        return std::unexpected(failure("heif_context_read_from_memory", read));
    heif_image_handle* raw = nullptr;
    const heif_error primary = heif_context_get_primary_image_handle(context.get(), &raw);
    if (primary.code != heif_error_Ok)
        return std::unexpected(failure("heif_context_get_primary_image_handle", primary));
    return OpenPicture{std::move(context), Handle(raw)};
}

} // namespace

bool looks_like_heif(std::span<const std::uint8_t> bytes)
{
    // The file type stands at the start, so 64 bytes are enough, and the cap keeps the length
    // within an int.
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 64));
    const heif_filetype_result type = heif_check_filetype(bytes.data(), length);
    // An undecided answer counts as HEIF too; whether the file can really be read shows when it is
    // opened.
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

// Takes the size from the handle, so no pixels are decoded.
Result<PictureSize> heif_size(std::span<const std::uint8_t> bytes)
{
    const OpenPicture picture = PELLIX_TRY(open_primary(bytes));
    return PictureSize{heif_image_handle_get_width(picture.primary.get()), heif_image_handle_get_height(picture.primary.get())};
}

Result<Picture> decode_heif(std::span<const std::uint8_t> bytes)
{
    const OpenPicture opened = PELLIX_TRY(open_primary(bytes));
    heif_image* raw = nullptr;
    const heif_error decoded
        = heif_decode_image(opened.primary.get(), &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    // Owned before the error check, so an image is released on either path; a null one is skipped.
    const Image image(raw);
    if (decoded.code != heif_error_Ok)
        return std::unexpected(failure("heif_decode_image", decoded));
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr)
        return std::unexpected(CoreError::platform("heif_image_get_plane_readonly: no interleaved plane"));
    Picture picture{heif_image_get_width(image.get(), heif_channel_interleaved),
        heif_image_get_height(image.get(), heif_channel_interleaved), {}};
    picture.rgb.resize(picture.row_bytes() * static_cast<std::size_t>(picture.height));
    // Source and target rows advance differently: at width 101 a row holds 303 bytes, so with a
    // stride of 320 row 2 is read from byte 640 and written at byte 606.
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(picture.rgb.data() + static_cast<std::size_t>(row) * picture.row_bytes(),
            plane + static_cast<std::ptrdiff_t>(row) * stride, picture.row_bytes());
    return picture;
}

} // namespace pellix_bridge::platform::pictures
