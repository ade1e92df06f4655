#pragma once

// Pictures of a drawable read through MIT-SHM: the server writes the pixels straight into memory
// we share with it (a memfd passed to the server), which spares the copy through the socket that
// a core GetImage costs. An image belongs to one connection and must not outlive it.

#include <cstddef>
#include <cstdint>
#include <span>

#include <xcb/xcb.h>
#include <xcb/shm.h>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/error.hpp"

namespace pellix_platform::x11 {

class Connection;

// Whether pictures of `depth` come as 32-bit little-endian pixels, B,G,R then a fourth byte that
// means nothing (X) or alpha; the only layout the capture code reads.
bool has_bgrx_pixels(const Connection& connection, std::uint8_t depth);

class ShmImage {
public:
    // A segment of `capacity` bytes. Fails when the server lacks MIT-SHM 1.2 (descriptor
    // passing), or refuses or cannot map the segment (a platform error naming the step).
    [[nodiscard]] static pellix_core::Result<ShmImage> create(const Connection& connection, std::size_t capacity);

    ShmImage(ShmImage&& other) noexcept;
    ShmImage& operator=(ShmImage&& other) noexcept;
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;
    ~ShmImage();

    std::size_t capacity() const { return m_capacity; }

    // Reads the rectangle of `drawable` into the segment as ZPixmap rows of width × 4 bytes and
    // gives those bytes, valid until the next read. The rectangle must lie inside the drawable
    // (else BadMatch) and fit the capacity (else BadLength, without asking the server).
    [[nodiscard]] X11Result<std::span<std::uint8_t>> read(
        xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height);

private:
    ShmImage(xcb_connection_t* connection, xcb_shm_seg_t segment, std::uint8_t* data, std::size_t capacity);
    void release();

    xcb_connection_t* m_connection = nullptr;
    xcb_shm_seg_t m_segment = 0;
    std::uint8_t* m_data = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace pellix_platform::x11
