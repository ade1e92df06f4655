/*
 * Takes pictures of either a rectangle of the root window or a single window, read through shared
 * memory as packed 32-bit pixels. open_grabber opens the connection, and open_root or open_window
 * does the checks and X setup on it before moving it into the grabber, so a failed setup gives an
 * error and no grabber. Each grab then ends in a picture, in nothing for this time, or in an error
 * that ends the stream. The choice between the last two rests largely on protocol_code: an error
 * without one is taken as a lost connection, while one with it may pass.
 */
#include "stream/screen_grabber.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "pellix_platform/x11/composite.hpp"
#include "pellix_platform/x11/cursor_image.hpp"
#include "pellix_platform/x11/reply.hpp"
#include "pellix_platform/x11/shm_image.hpp"

namespace pellix_capture::stream {
namespace {

namespace x11 = pellix_platform::x11;
using pellix_core::CoreError;
using pellix_core::Result;

// A broken connection has one text whichever call saw it, the one the stream ends with; other X
// errors name the call.
CoreError fatal_or_platform(const x11::Error& error)
{
    if (!error.protocol_code)
        return CoreError::platform(connection_lost_text);
    return CoreError::platform(error.display());
}

struct Geometry {
    std::uint8_t depth = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t border = 0;
};

// Costs one round trip to the server. As X reports them, width and height leave the border out.
x11::X11Result<Geometry> geometry_of(const x11::Connection& connection, xcb_drawable_t drawable)
{
    auto reply = PELLIX_TRY(x11::wait_reply(connection.raw(), xcb_get_geometry(connection.raw(), drawable),
        xcb_get_geometry_reply, "get_geometry"));
    return Geometry{reply->depth, reply->x, reply->y, reply->width, reply->height, reply->border_width};
}

// Sizes and strides below are worked out at 4 bytes a pixel, so a drawable of another layout has
// to be refused before any memory is made for it.
Result<void> require_bgrx(const x11::Connection& connection, std::uint8_t depth)
{
    if (x11::has_bgrx_pixels(connection, depth))
        return {};
    return std::unexpected(CoreError::platform("pictures of depth " + std::to_string(depth) + " are not 32-bit B,G,R,X"));
}

// The part of `area` on a root of `width` × `height`; none when nothing of it is.
std::optional<RootArea> clip_to_root(const RootArea& area, std::uint16_t width, std::uint16_t height)
{
    // Worked out in 64 bits because x plus width may not fit in 32. An area at x = -100 and 500
    // wide on a root of 1920 gives left 0 and right 400, so 400 columns remain.
    const std::int64_t left = std::max<std::int64_t>(area.x, 0);
    const std::int64_t top = std::max<std::int64_t>(area.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{area.x} + area.width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{area.y} + area.height, height);
    // Edges that meet count as empty too: an area starting at x = 1920 on a root 1920 wide has
    // left and right both at 1920.
    if (right <= left || bottom <= top)
        return std::nullopt;
    // Both edges now lie between 0 and the root's 16-bit size, so the narrowing casts lose
    // nothing.
    return RootArea{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
        static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// Keeps the area asked for beside the part of it last found on the root. A new clip starts from
// the former, so a side can also gain: 1500×1500 on a 1920×1080 root is read as 1500×1080, and
// after a turn to 1080×1920 as 1080×1500.
class RootGrabber final : public ScreenGrabber {
public:
    RootGrabber(x11::Connection connection, x11::ShmImage image, RootArea wanted, RootArea clipped)
        : ScreenGrabber(std::move(connection))
        , m_image(std::move(image))
        , m_wanted(wanted)
        , m_clipped(clipped)
    {
    }

    Result<std::optional<GrabbedPicture>> grab() override
    {
        auto pixels = m_image.read(m_connection.root(), static_cast<std::int16_t>(m_clipped.x),
            static_cast<std::int16_t>(m_clipped.y), static_cast<std::uint16_t>(m_clipped.width),
            static_cast<std::uint16_t>(m_clipped.height));
        // The origin is the clipped corner, not the wanted one, so the pointer lands right when
        // the area starts off the screen. Rows have no padding: 1000 pixels make a stride of 4000
        // bytes.
        if (pixels)
            return GrabbedPicture{PixelView{pixels->data(), m_clipped.width, m_clipped.height,
                                      std::size_t{m_clipped.width} * 4},
                RootPoint{m_clipped.x, m_clipped.y}};
        if (!pixels.error().protocol_code)
            return std::unexpected(CoreError::platform(connection_lost_text));
        // The screen shrank under the area (a monitor was changed): read what is left of it.
        auto root = geometry_of(m_connection, m_connection.root());
        if (!root)
            return std::unexpected(fatal_or_platform(root.error()));
        // When nothing of the area is left, the old clip stays. The next grab then fails the same
        // way and asks for the root's size again, so the stream goes on without pictures instead
        // of ending.
        if (auto clipped = clip_to_root(m_wanted, root->width, root->height))
            m_clipped = *clipped;
        return std::nullopt;
    }

private:
    x11::ShmImage m_image;
    RootArea m_wanted;
    RootArea m_clipped;
};

// An area wholly off the root is an error here, at the start, whereas RootGrabber::grab puts up
// with it later on.
Result<std::unique_ptr<ScreenGrabber>> open_root(x11::Connection connection, const RootArea& area)
{
    auto root = geometry_of(connection, connection.root());
    if (!root)
        return std::unexpected(fatal_or_platform(root.error()));
    PELLIX_TRY(require_bgrx(connection, root->depth));
    auto clipped = clip_to_root(area, root->width, root->height);
    if (!clipped)
        return std::unexpected(CoreError::invalid_input("area is outside the display"));
    // Room for the whole area: a screen that grows back never needs a new segment.
    auto image = PELLIX_TRY(x11::ShmImage::create(connection, std::size_t{area.width} * area.height * 4));
    return std::make_unique<RootGrabber>(std::move(connection), std::move(image), area, *clipped);
}

// Follows one window through its events. An empty m_pixmap means the window must be named again
// before a read, and m_mapped false means there is nothing to read. serve_events changes both, and
// grab acts on them. Whenever m_pixmap is set, m_image and m_geometry are set too and fit it,
// because name_pixmap fills all three together.
class WindowGrabber final : public ScreenGrabber {
public:
    WindowGrabber(x11::Connection connection, xcb_window_t window, x11::RedirectedWindow redirected, bool mapped,
        bool with_cursor)
        : ScreenGrabber(std::move(connection))
        , m_window(window)
        , m_redirected(std::move(redirected))
        , m_mapped(mapped)
        , m_with_cursor(with_cursor)
    {
    }

    Result<std::optional<GrabbedPicture>> grab() override
    {
        // Events come first, so that a pixmap outdated by a resize is dropped before it is read
        // and a closed window ends the stream.
        PELLIX_TRY(serve_events());
        if (!m_mapped)
            return std::nullopt;
        if (!m_pixmap) {
            auto named = PELLIX_TRY(name_pixmap());
            if (!named)
                return std::nullopt;
        }
        // The named pixmap includes the window's border, so the read starts inside it. An 800×600
        // window with a border of 2 has a pixmap of 804×604, read from (2, 2).
        auto pixels = m_image->read(m_pixmap->id(), static_cast<std::int16_t>(m_geometry.border),
            static_cast<std::int16_t>(m_geometry.border), m_geometry.width, m_geometry.height);
        if (!pixels) {
            if (!pixels.error().protocol_code)
                return std::unexpected(CoreError::platform(connection_lost_text));
            // Resized between the event and the read: name the pixmap again next time.
            m_pixmap.reset();
            return std::nullopt;
        }
        GrabbedPicture picture{PixelView{pixels->data(), m_geometry.width, m_geometry.height,
                                   std::size_t{m_geometry.width} * 4},
            std::nullopt};
        // The window may have moved since the last picture; only the pointer needs to know.
        if (m_with_cursor) {
            // Asks where the window's own (0, 0) lies on the root. That point is inside the
            // border, so it matches the picture's first pixel.
            auto origin = x11::wait_reply(m_connection.raw(),
                xcb_translate_coordinates(m_connection.raw(), m_window, m_connection.root(), 0, 0),
                xcb_translate_coordinates_reply, "translate_coordinates");
            // A failed lookup costs only the pointer, not the picture; a lost connection is
            // reported by the next grab.
            if (origin)
                picture.origin = RootPoint{(*origin)->dst_x, (*origin)->dst_y};
        }
        return picture;
    }

private:
    std::string closed_text() const { return "window " + std::to_string(m_window) + " was closed"; }

    // The window's fate since the last picture: gone, resized, hidden or shown again.
    Result<void> serve_events()
    {
        while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection.raw())}) {
            // The top bit marks an event sent by another client. It is masked off so that such an
            // event is handled like the server's own.
            switch (event->response_type & 0x7F) {
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == m_window)
                    return std::unexpected(CoreError::platform(closed_text()));
                break;
            case XCB_CONFIGURE_NOTIFY: {
                auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
                // Moving or restacking the window sends this event as well. The pixmap stays good
                // then, so only a new size or border drops it.
                if (configure->window == m_window &&
                    (configure->width != m_geometry.width || configure->height != m_geometry.height ||
                        configure->border_width != m_geometry.border))
                    m_pixmap.reset();
                break;
            }
            case XCB_UNMAP_NOTIFY:
                if (reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == m_window)
                    m_mapped = false;
                break;
            case XCB_MAP_NOTIFY:
                if (reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window == m_window) {
                    m_mapped = true;
                    // Mapping gives a redirected window new storage, and a pixmap named before
                    // that would go on showing the old contents.
                    m_pixmap.reset();
                }
                break;
            default:
                // Errors of requests not waited for (freeing a pixmap of a window being resized).
                break;
            }
        }
        // xcb_poll_for_event gives null both for an empty queue and for a broken connection, so
        // the end of the loop does not tell which it was.
        if (xcb_connection_has_error(m_connection.raw()) != 0)
            return std::unexpected(CoreError::platform(connection_lost_text));
        return {};
    }

    // False when the window cannot be named now (hidden meanwhile); the next picture tries again.
    Result<bool> name_pixmap()
    {
        auto pixmap = x11::WindowPixmap::name(m_connection, m_window);
        if (!pixmap)
            return classify(pixmap.error());
        auto geometry = geometry_of(m_connection, m_window);
        if (!geometry)
            return classify(geometry.error());
        const std::size_t bytes = std::size_t{geometry->width} * geometry->height * 4;
        // The segment is replaced only when too small. A window going from 1920×1080 (8,294,400
        // bytes) to 1280×720 (3,686,400 bytes) keeps the one it has.
        if (!m_image || m_image->capacity() < bytes) {
            auto image = x11::ShmImage::create(m_connection, bytes);
            // Unlike a window that cannot be named, a failure to get memory ends the stream.
            if (!image)
                return std::unexpected(std::move(image).error());
            m_image = std::move(*image);
        }
        // Stored only once every step has worked, so a failed attempt leaves m_pixmap empty and
        // the next grab starts over.
        m_pixmap = std::move(*pixmap);
        m_geometry = *geometry;
        return true;
    }

    // Sorts a failed naming into its outcomes: a lost connection or a missing window ends the
    // stream, and any other protocol error gives false, which makes grab skip this picture.
    Result<bool> classify(const x11::Error& error) const
    {
        if (!error.protocol_code)
            return std::unexpected(CoreError::platform(connection_lost_text));
        if (error.is_missing_window())
            return std::unexpected(CoreError::platform(closed_text()));
        return false;
    }

    // The connection lives in the base class, which is destroyed after these members, so it is
    // still open while they let go of what they hold on the server.
    xcb_window_t m_window;
    // Declared before the pixmap and the image, which go first.
    x11::RedirectedWindow m_redirected;
    std::optional<x11::ShmImage> m_image;
    std::optional<x11::WindowPixmap> m_pixmap;
    // The size and border the pixmap was named with; serve_events compares each configure event
    // against them.
    Geometry m_geometry;
    bool m_mapped;
    bool m_with_cursor;
};

Result<std::unique_ptr<ScreenGrabber>> open_window(x11::Connection connection, xcb_window_t window, bool with_cursor)
{
    // Before the stream has started, a missing window is a not_found error, unlike the "was
    // closed" text that WindowGrabber gives for the same X error later.
    auto not_found = [window](const x11::Error& error) {
        if (error.is_missing_window())
            return CoreError::not_found("window " + std::to_string(window) + " (was it closed?)");
        return fatal_or_platform(error);
    };
    if (auto composite = x11::require_composite(connection); !composite)
        return std::unexpected(CoreError::platform("the X server lacks Composite 0.2"));
    // Used for the depth alone; name_pixmap asks for the size again when it is needed.
    auto geometry = geometry_of(connection, window);
    if (!geometry)
        return std::unexpected(not_found(geometry.error()));
    PELLIX_TRY(require_bgrx(connection, geometry->depth));

    // Told of the window's end, size changes and visibility from here on; the state read below
    // comes after the selection, so no change is missed between the two.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The checked form brings a refusal back here. Unchecked, it would arrive in the event queue,
    // where serve_events passes over errors.
    if (auto selected = x11::check_request(connection.raw(),
            xcb_change_window_attributes_checked(connection.raw(), window, XCB_CW_EVENT_MASK, &events),
            "change_window_attributes");
        !selected)
        return std::unexpected(not_found(selected.error()));
    auto attributes = x11::wait_reply(connection.raw(), xcb_get_window_attributes(connection.raw(), window),
        xcb_get_window_attributes_reply, "get_window_attributes");
    if (!attributes)
        return std::unexpected(not_found(attributes.error()));
    // Redirection makes the server keep the window's contents in storage of its own, so parts
    // covered by other windows can still be read. It is the last request, so the failures above
    // leave no redirection to undo.
    auto redirected = x11::RedirectedWindow::redirect(connection, window);
    if (!redirected)
        return std::unexpected(not_found(redirected.error()));
    // A hidden window is accepted: grab gives nothing until a map event arrives.
    const bool mapped = (*attributes)->map_state == XCB_MAP_STATE_VIEWABLE;
    return std::make_unique<WindowGrabber>(std::move(connection), window, std::move(*redirected), mapped, with_cursor);
}

} // namespace

std::optional<x11::PointerPicture> ScreenGrabber::cursor() const
{
    auto image = x11::pointer_picture(m_connection);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

Result<std::unique_ptr<ScreenGrabber>> open_grabber(const ScreenSource& source, bool with_cursor)
{
    auto connection = x11::Connection::open();
    if (!connection)
        return std::unexpected(CoreError::platform("cannot open the X display named by DISPLAY"));
    // Checked at the start because cursor() turns its failures into none, and the stream would
    // otherwise run without a pointer and say nothing.
    if (with_cursor) {
        if (auto xfixes = x11::enable_xfixes(*connection); !xfixes || !*xfixes)
            return std::unexpected(CoreError::platform("the X server lacks XFixes 2"));
    }
    if (const auto* area = std::get_if<RootArea>(&source)) {
        // 32767 is the largest signed 16-bit number. The limit lets the sizes fit the 16-bit casts
        // in RootGrabber::grab and keeps the segment under 4 GiB: 32767 × 32767 × 4 is
        // 4,294,705,156 bytes.
        if (area->width == 0 || area->height == 0 || area->width > 32767 || area->height > 32767)
            return std::unexpected(CoreError::invalid_input("area is outside the display"));
        return open_root(std::move(*connection), *area);
    }
    return open_window(std::move(*connection), std::get<WindowContent>(source).window_id, with_cursor);
}

} // namespace pellix_capture::stream
