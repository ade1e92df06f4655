#pragma once

// Where the system pointer is, and where a window is, in global coordinates (the root window's
// pixels; one pixel is one point here). Each source has an X connection of its own, used only by
// the thread that samples.

#include <cstdint>
#include <optional>

#include "pellix_core/result.hpp"
#include "pellix_platform/x11/connection.hpp"

namespace pellix_capture::telemetry {

struct Area {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    // Only an area with room in both directions gives fractions.
    bool has_room() const { return width > 0 && height > 0; }

    friend bool operator==(const Area&, const Area&) = default;
};

struct PointerState {
    double x = 0;
    double y = 0;
    bool button = false;
    // Host time at which the server was asked.
    std::int64_t asked_at = 0;
};

class PointerSource {
public:
    // Connects to the server DISPLAY names, and watches the pointer's raw motion and buttons where
    // the server has XInput 2.
    [[nodiscard]] static pellix_core::Result<PointerSource> open();

    // Whether the pointer may have moved or a button changed since the last call: true when the
    // server reported input meanwhile, when it cannot report any, or when the connection broke
    // (so that the next query tells). Never waits for the server. With a prefetched answer on its
    // way it does not even read the connection: reading that answer brings the events along.
    bool input_seen();

    // Whether input_seen() answers from the server's reports rather than always true.
    bool watches_input() const { return m_watched; }

    // Waits until the server reports input or `deadline_ns` (host clock) passes, and tells
    // whether it reported input. Without watched input it only waits.
    bool wait_for_input(std::int64_t deadline_ns);

    // The answer to the request sent by prefetch(), or else to one sent now (a round trip).
    // Fails only when the connection broke.
    [[nodiscard]] pellix_core::Result<PointerState> pointer();

    // Asks for the pointer without waiting, at host time `now_ns`: the next pointer() then finds
    // the answer already read with the input events, and the thread sleeps once a round instead of
    // twice.
    void prefetch(std::int64_t now_ns);
    // Reads and drops the answer to a prefetch() that will not be used.
    void drop_prefetched();
    bool has_prefetched() const { return m_request.has_value(); }

    // The inside area of the window on the root, in one round trip; none when no such window
    // exists (any more). Fails only when the connection broke.
    [[nodiscard]] pellix_core::Result<std::optional<Area>> window_bounds(std::uint32_t window_id);

private:
    PointerSource(pellix_platform::x11::Connection connection, bool watched)
        : m_connection(std::move(connection))
        , m_watched(watched)
    {
    }

    pellix_platform::x11::Connection m_connection;
    // Raw input events are selected on the root: input_seen() can answer from them.
    bool m_watched = false;
    // The request prefetch() sent, not yet answered, and when.
    std::optional<xcb_query_pointer_cookie_t> m_request;
    std::int64_t m_request_time = 0;
};

} // namespace pellix_capture::telemetry
