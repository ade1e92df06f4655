/*
 * Compresses an RGB image in memory, writes the bytes to a temporary sibling file and renames that
 * over the target, so a failed write leaves an earlier output as it was. The path is checked and
 * the temporary opened before the compression starts, so a bad location fails without that work.
 * Small owning wrappers release the compressor, its buffer and the descriptor on every return.
 */
#include "media/jpeg_file.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

namespace pellix_encoder::media {

namespace {

// What most viewers use for photographs; the system's own default is in the same range.
constexpr int jpeg_quality = 85;

struct CompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Compressor = std::unique_ptr<void, CompressorDeleter>;

// TurboJPEG allocates the output buffer itself, so it has to go back through tjFree, not delete.
struct JpegBufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using JpegBuffer = std::unique_ptr<unsigned char, JpegBufferDeleter>;

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    // Called explicitly, it reports a failed close, which the destructor cannot. The descriptor is
    // forgotten even on failure, so a number the system has since reused is not closed twice.
    bool close()
    {
        if (m_descriptor < 0)
            return true;
        const bool closed = ::close(m_descriptor) == 0;
        m_descriptor = -1;
        return closed;
    }

private:
    int m_descriptor;
};

pellix_core::CoreError thumbnail_error(const char* message)
{
    return pellix_core::CoreError::platform(message);
}

bool usable_output(const std::filesystem::path& output)
{
    // An embedded NUL would cut the path short at c_str(), and a path ending in a slash names no
    // file.
    const std::string& native = output.native();
    return !native.empty() && native.find('\0') == std::string::npos && output.has_filename();
}

bool write_all(int descriptor, const unsigned char* data, unsigned long size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A short write moves on to the rest; a write of zero bytes counts as failure, so the loop
        // cannot spin.
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<unsigned long>(written);
    }
    return true;
}

struct Jpeg {
    JpegBuffer data;
    unsigned long size = 0;
};

std::optional<Jpeg> compress(const RgbImage& image)
{
    Compressor compressor(tjInitCompress());
    if (!compressor)
        return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The pitch is width × 3 because rows have no padding: 640 pixels take 1920 bytes.
    const int result = tjCompress2(compressor.get(), image.pixels.data(), image.width, image.width * 3, image.height,
        TJPF_RGB, &buffer, &size, TJSAMP_420, jpeg_quality, 0);
    // Owned before the result is checked, so a buffer from a failed compression is freed too.
    JpegBuffer owned(buffer);
    if (result != 0)
        return std::nullopt;
    return Jpeg{std::move(owned), size};
}

} // namespace

pellix_core::Result<void> write_jpeg_file(const RgbImage& image, const std::filesystem::path& output)
{
    if (!usable_output(output))
        return std::unexpected(thumbnail_error("thumbnail: invalid output path"));
    const std::string temporary = output.native() + ".tmp";
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid())
        return std::unexpected(thumbnail_error("thumbnail: cannot create file"));

    const auto jpeg = compress(image);
    const bool written = jpeg && write_all(file.get(), jpeg->data.get(), jpeg->size);
    const bool closed = file.close();
    if (!written || !closed || std::rename(temporary.c_str(), output.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(thumbnail_error("thumbnail: could not write JPEG"));
    }
    return {};
}

} // namespace pellix_encoder::media
