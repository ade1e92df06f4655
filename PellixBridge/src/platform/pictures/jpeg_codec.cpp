/*
 * Converts between JPEG bytes and packed RGB pictures with TurboJPEG, and reads a picture's size
 * from the header alone. Decoding reads the header first, because its size determines the pixel
 * buffer that TurboJPEG then fills. Each public call that needs TurboJPEG creates its own handle,
 * so calls share no state.
 */
#include "platform/pictures/jpeg_codec.hpp"

#include <memory>

#include <fmt/format.h>
#include <turbojpeg.h>

namespace pellix_bridge::platform::pictures {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// TurboJPEG allocates the compressed bytes itself, so they must go back through tjFree and not
// delete.
struct BufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// The message is read from the handle, so this must run before the handle is destroyed.
CoreError failure(std::string_view call, void* handle)
{
    return CoreError::platform(fmt::format("{}: {}", call, tjGetErrorStr2(handle)));
}

Result<Handle> decompressor()
{
    Handle handle(tjInitDecompress());
    if (!handle)
        return std::unexpected(CoreError::platform("tjInitDecompress failed"));
    return handle;
}

Result<PictureSize> read_header(void* handle, std::span<const std::uint8_t> bytes)
{
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
            &subsampling, &colorspace)
        != 0)
        return std::unexpected(failure("tjDecompressHeader3", handle));
    return PictureSize{width, height};
}

} // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes)
{
    // The start-of-image marker FF D8, then the FF that opens the next marker. The length test
    // comes first, so shorter input is never indexed.
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes)
{
    const Handle handle = PELLIX_TRY(decompressor());
    return read_header(handle.get(), bytes);
}

Result<Picture> decode_jpeg(std::span<const std::uint8_t> bytes)
{
    const Handle handle = PELLIX_TRY(decompressor());
    const PictureSize size = PELLIX_TRY(read_header(handle.get(), bytes));
    Picture picture{size.width, size.height, {}};
    picture.rgb.resize(picture.row_bytes() * static_cast<std::size_t>(size.height));
    // The pitch of 0 means rows without padding, matching row_bytes(): 640 x 480 fills 1920 x 480
    // = 921600 bytes.
    if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), picture.rgb.data(),
            size.width, 0, size.height, TJPF_RGB, TJFLAG_ACCURATEDCT)
        != 0)
        return std::unexpected(failure("tjDecompress2", handle.get()));
    return picture;
}

// The picture's rgb must hold height rows of row_bytes(), since TurboJPEG is not told its length.
Result<std::string> encode_jpeg(const Picture& picture, int quality)
{
    const Handle handle(tjInitCompress());
    if (!handle)
        return std::unexpected(CoreError::platform("tjInitCompress failed"));
    // A null buffer makes TurboJPEG allocate one of the size it needs.
    unsigned char* raw = nullptr;
    unsigned long size = 0;
    const int compressed = tjCompress2(handle.get(), picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB,
        &raw, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    const std::unique_ptr<unsigned char, BufferDeleter> buffer(raw);
    if (compressed != 0)
        return std::unexpected(failure("tjCompress2", handle.get()));
    return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

} // namespace pellix_bridge::platform::pictures
