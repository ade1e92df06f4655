/*
 * Grabs pictures from the X server into memory shared with it, so that the pixels need not travel
 * through the connection. create makes an anonymous memory file, maps it and passes its descriptor
 * to the server; each read then has the server write to the start of that mapping and returns a
 * view of it. The next read overwrites the view, and it ends with the image. A null m_data marks
 * an image that owns nothing. The connection is not owned and must outlive the image.
 */
#include "pellix_platform/x11/shm_image.hpp"

#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_platform::x11 {
namespace {

using pellix_core::CoreError;

pellix_core::Result<void> require_shm_with_descriptors(xcb_connection_t* connection)
{
    auto version =
        wait_reply(connection, xcb_shm_query_version(connection), xcb_shm_query_version_reply, "shm_query_version");
    if (!version)
        return std::unexpected(CoreError::platform(version.error().display()));
    // Attaching by descriptor came with version 1.2: 1.1 is refused, 1.2 and 2.0 pass.
    if ((*version)->major_version > 1 || ((*version)->major_version == 1 && (*version)->minor_version >= 2))
        return {};
    return std::unexpected(CoreError::platform("the X server lacks MIT-SHM 1.2"));
}

} // namespace

// With the usual colour masks, a 32-bit pixel 0x00RRGGBB sent least significant byte first lies in
// memory as blue, green, red and an unused byte.
bool has_bgrx_pixels(const Connection& connection, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection.raw());
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem > 0; xcb_format_next(&formats)) {
        // The server has one format per depth, so the first match decides. 32 bits per pixel also
        // mean that rows end on the 32-bit pad without filler, which the size computed in read
        // relies on; depth 24 packed into 24 bits is refused.
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

ShmImage::ShmImage(xcb_connection_t* connection, xcb_shm_seg_t segment, std::uint8_t* data, std::size_t capacity)
    : m_connection(connection)
    , m_segment(segment)
    , m_data(data)
    , m_capacity(capacity)
{
}

pellix_core::Result<ShmImage> ShmImage::create(const Connection& connection, std::size_t capacity)
{
    xcb_connection_t* raw = connection.raw();
    PELLIX_TRY(require_shm_with_descriptors(raw));
    const int descriptor = memfd_create("pellix-screen", MFD_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(CoreError::platform("memfd_create failed for the shared picture"));
    // A new memory file has length 0, and touching a mapping beyond the file's end raises SIGBUS,
    // so the size is set before mapping.
    if (ftruncate(descriptor, static_cast<off_t>(capacity)) != 0) {
        ::close(descriptor);
        return std::unexpected(CoreError::platform("ftruncate failed for the shared picture"));
    }
    // The pages are made now, not on the first pictures: faulting in a screen's worth of fresh
    // pages took the first grab and its copy over 50 ms on a virtual machine, a hole at the start
    // of every recording.
    void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, descriptor, 0);
    if (mapped == MAP_FAILED) {
        ::close(descriptor);
        return std::unexpected(CoreError::platform("mmap failed for the shared picture"));
    }
    // xcb sends the descriptor with the request and closes it: the server keeps its own mapping.
    const xcb_shm_seg_t segment = xcb_generate_id(raw);
    // The last 0 asks for a writable attachment, which the server needs to store pictures.
    auto attached = check_request(raw, xcb_shm_attach_fd_checked(raw, segment, descriptor, 0), "shm_attach_fd");
    if (!attached) {
        // The descriptor has been handed to xcb by now, so only the mapping is left to undo.
        munmap(mapped, capacity);
        return std::unexpected(CoreError::platform(attached.error().display()));
    }
    return ShmImage(raw, segment, static_cast<std::uint8_t*>(mapped), capacity);
}

// With its m_data null, the source has nothing left to release, so segment and mapping are given
// up once.
ShmImage::ShmImage(ShmImage&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_segment(std::exchange(other.m_segment, 0))
    , m_data(std::exchange(other.m_data, nullptr))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

ShmImage& ShmImage::operator=(ShmImage&& other) noexcept
{
    if (this != &other) {
        // The old segment has to go first; overwriting the members would leave it attached and
        // mapped.
        release();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_segment = std::exchange(other.m_segment, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

ShmImage::~ShmImage()
{
    release();
}

void ShmImage::release()
{
    if (m_data == nullptr)
        return;
    // On a broken connection the request goes nowhere; the server dropped the segment already.
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    munmap(m_data, m_capacity);
    m_data = nullptr;
}

X11Result<std::span<std::uint8_t>> ShmImage::read(
    xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height)
{
    // Widening the first factor keeps the product out of int, which large sizes would overflow. A
    // picture of 1920 by 1080 takes 8,294,400 bytes.
    const std::size_t bytes = std::size_t{width} * height * 4;
    // Checked here, before the server is asked, and reported with the X length error code. A
    // moved-from image has capacity 0 and so refuses any picture that is not empty.
    if (bytes > m_capacity)
        return std::unexpected(Error{XCB_LENGTH, "shm_get_image"});
    auto cookie =
        xcb_shm_get_image(m_connection, drawable, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0);
    // The server replies after writing the pixels, so the memory holds the complete picture only
    // once this wait is over.
    auto reply = PELLIX_TRY(wait_reply(m_connection, cookie, xcb_shm_get_image_reply, "shm_get_image"));
    // A drawable with 16 bits per pixel would fill only half of the bytes, and the rest would be
    // left from an earlier picture.
    if (reply->size < bytes)
        return std::unexpected(Error{XCB_LENGTH, "shm_get_image"});
    return std::span<std::uint8_t>(m_data, bytes);
}

} // namespace pellix_platform::x11
