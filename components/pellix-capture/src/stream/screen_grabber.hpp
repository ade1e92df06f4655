#pragma once

// Reading one picture of the screen source, on the grab thread's own X connection.

#include <cstdint>
#include <memory>
#include <optional>

#include "pellix_capture/stream/screen_stream.hpp"
#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/pointer_picture.hpp"
#include "stream/screen_frame.hpp"

namespace pellix_capture::stream {

struct RootPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct GrabbedPicture {
    // Writable until the next grab, so that the pointer can be drawn into it.
    PixelView pixels;
    // Where the picture's top-left pixel is on the root, to place the pointer; none when that is
    // not known this time (the pointer is then left out rather than drawn in the wrong place).
    std::optional<RootPoint> origin;
};

class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // None when there is nothing to show this time (a window that is not mapped or is being
    // resized). An error ends the stream; its message says why ("the connection to the X server
    // was lost", "window {} was closed").
    [[nodiscard]] virtual pellix_core::Result<std::optional<GrabbedPicture>> grab() = 0;

    // The pointer's image and place, none when it cannot be read now.
    std::optional<pellix_platform::x11::PointerPicture> cursor() const;

protected:
    explicit ScreenGrabber(pellix_platform::x11::Connection connection)
        : m_connection(std::move(connection))
    {
    }

    pellix_platform::x11::Connection m_connection;
};

// Opens a connection of its own and prepares what the source needs (shared memory, Composite,
// XFixes when the pointer is drawn); errors as ScreenStream::start names them.
[[nodiscard]] pellix_core::Result<std::unique_ptr<ScreenGrabber>> open_grabber(
    const ScreenSource& source, bool with_cursor);

// The text of a lost X connection, which ends the stream.
inline constexpr const char* connection_lost_text = "the connection to the X server was lost";

} // namespace pellix_capture::stream
