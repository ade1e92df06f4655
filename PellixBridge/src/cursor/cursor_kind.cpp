#include "cursor/cursor_kind.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "cursor/cursor_images.hpp"
#include "pellix_platform/x11/connection.hpp"
#include "pellix_platform/x11/cursor_image.hpp"
#include "pellix_platform/x11/reply.hpp"

namespace pellix_bridge::cursor {
namespace {

namespace x11 = pellix_platform::x11;

struct NamedKind {
    std::string_view name;
    std::size_t kind;
};

constexpr std::array<NamedKind, 24> cursor_names{{
    {"left_ptr", 0},
    {"default", 0},
    {"arrow", 0},
    {"xterm", 1},
    {"text", 1},
    {"hand2", 2},
    {"hand1", 2},
    {"pointer", 2},
    {"openhand", 3},
    {"grab", 3},
    {"closedhand", 4},
    {"grabbing", 4},
    {"sb_h_double_arrow", 5},
    {"ew-resize", 5},
    {"col-resize", 5},
    {"sb_v_double_arrow", 6},
    {"ns-resize", 6},
    {"row-resize", 6},
    {"crosshair", 7},
    {"cross", 7},
    {"tcross", 7},
    {"not-allowed", 8},
    {"crossed_circle", 8},
    {"no-drop", 8},
}};

constexpr double hot_spot_slack = 0.5;

bool same_shape(const CursorMetrics& current, const CursorMetrics& kind)
{
    return std::abs(current.hot_x - kind.hot_x) < hot_spot_slack && std::abs(current.hot_y - kind.hot_y) < hot_spot_slack
        && current.width == kind.width && current.height == kind.height;
}

// The module's view of the pointer: a connection kept between calls (the sampler asks ten times
// a second) and the kind of the last image it saw, by the image's serial.
class CursorWatch {
public:
    std::optional<std::size_t> current_kind()
    {
        const std::lock_guard lock(m_mutex);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr) {
            forget();
            return std::nullopt;
        }
        if (!connected_to(display) && !connect(display))
            return std::nullopt;
        auto image = x11::current_cursor_image(*m_connection);
        // The reply comes after every change the server made before it, so the events read now
        // are up to date.
        take_changes();
        if (image)
            return remembered(image->serial, [&] { return kind_of(*image); });
        if (!image.error().protocol_code) {
            forget();
            return std::nullopt;
        }
        // An image the server refuses to show (Xvfb, for a cursor whose client has gone) is known
        // by the name its change event carried, or not at all.
        if (!m_change)
            return std::nullopt;
        return remembered(m_change->serial, [&] { return kind_of_name(m_change->name); });
    }

private:
    bool connected_to(std::string_view display) const
    {
        return m_connection && m_display == display && xcb_connection_has_error(m_connection->raw()) == 0;
    }

    bool connect(std::string_view display)
    {
        forget();
        auto connection = x11::Connection::open();
        if (!connection)
            return false;
        auto xfixes = x11::enable_xfixes(*connection);
        if (!xfixes || !*xfixes || !x11::select_cursor_changes(*connection))
            return false;
        m_connection = std::move(*connection);
        m_display = std::string(display);
        return true;
    }

    void forget()
    {
        m_connection.reset();
        m_display.clear();
        m_last.reset();
        m_change.reset();
    }

    void take_changes()
    {
        while (std::unique_ptr<xcb_generic_event_t, x11::FreeReply> event{xcb_poll_for_queued_event(m_connection->raw())}) {
            if (auto change = x11::cursor_change_of(*m_connection, *event))
                m_change = change;
        }
    }

    // The kind of the image with this serial, worked out once.
    template <class Work>
    std::optional<std::size_t> remembered(std::uint32_t serial, Work&& work)
    {
        if (m_last && m_last->first == serial)
            return m_last->second;
        const std::optional<std::size_t> kind = work();
        m_last = std::pair(serial, kind);
        return kind;
    }

    std::optional<std::size_t> kind_of_name(xcb_atom_t atom) const
    {
        if (atom == XCB_ATOM_NONE)
            return std::nullopt;
        auto name = x11::atom_name(*m_connection, atom);
        if (!name)
            return std::nullopt;
        return kind_of_cursor_name(*name);
    }

    std::optional<std::size_t> kind_of(const x11::CursorImage& image) const
    {
        if (auto named = kind_of_name(image.name))
            return *named;
        // X reports pixels; the display scale is 1, so they are points.
        const CursorMetrics metrics{static_cast<double>(image.hot_x), static_cast<double>(image.hot_y),
            static_cast<double>(image.width), static_cast<double>(image.height)};
        static const std::array<CursorMetrics, cursor_kind_count> kinds = cursor_metrics();
        return kind_of_cursor_metrics(metrics, kinds);
    }

    std::mutex m_mutex;
    std::optional<x11::Connection> m_connection;
    std::string m_display;
    // The kind of the last image seen, by its serial.
    std::optional<std::pair<std::uint32_t, std::optional<std::size_t>>> m_last;
    std::optional<x11::CursorChange> m_change;
};

} // namespace

std::optional<std::size_t> kind_of_cursor_name(std::string_view name)
{
    for (const NamedKind& named : cursor_names) {
        if (named.name == name)
            return named.kind;
    }
    return std::nullopt;
}

std::optional<std::size_t> kind_of_cursor_metrics(const CursorMetrics& current, std::span<const CursorMetrics> kinds)
{
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (same_shape(current, kinds[kind]))
            return kind;
    }
    return std::nullopt;
}

std::optional<std::size_t> match_cursor_kind(
    std::optional<std::string_view> name, const CursorMetrics& current, std::span<const CursorMetrics> kinds)
{
    if (name) {
        if (auto kind = kind_of_cursor_name(*name))
            return kind;
    }
    return kind_of_cursor_metrics(current, kinds);
}

std::optional<std::size_t> current_cursor_kind()
{
    static CursorWatch watch;
    return watch.current_kind();
}

} // namespace pellix_bridge::cursor
