#pragma once

// Which pointer readings become lines of "cursor.jsonl": the first one, then only those that moved
// by more than 0.0002 of the area in either direction, changed the button, or changed the kind.
// A still pointer therefore costs no writes.

#include <cstdint>
#include <optional>

#include "pellix_capture/telemetry/telemetry_lines.hpp"

namespace pellix_capture::telemetry {

// Strictly more than this fraction of the area, in x or y, is a move worth a line.
inline constexpr double cursor_move_threshold = 0.0002;

class CursorChanges {
public:
    // The module's answer to a kind query: 0 to 8 becomes the current kind; any other value keeps
    // the kind known before, so a pointer shape of an app's own goes on as the last standard one.
    void observe_kind(std::int32_t index);

    // The line this reading asks for, if any. A returned line counts as written from then on,
    // whether or not the file took it, so that a failing disk is not retried 120 times a second.
    // Until a kind is known the line says "arrow", while "no kind yet" stays a kind of its own: the
    // first known kind writes a line even when it is the arrow.
    std::optional<CursorEvent> line_for(std::uint32_t t, double x, double y, bool button);

private:
    std::optional<CursorKind> m_kind;

    bool m_written = false;
    double m_last_x = 0;
    double m_last_y = 0;
    bool m_last_button = false;
    std::optional<CursorKind> m_last_kind;
};

} // namespace pellix_capture::telemetry
