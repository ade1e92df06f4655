/*
 * Filters pointer readings against the last line returned, not the last reading, so slow drift
 * adds up until it passes the threshold.
 */
#include "telemetry/cursor_changes.hpp"

#include <cmath>

namespace pellix_capture::telemetry {

void CursorChanges::observe_kind(std::int32_t index)
{
    if (auto kind = cursor_kind_from_index(index))
        m_kind = kind;
}

std::optional<CursorEvent> CursorChanges::line_for(std::uint32_t t, double x, double y, bool button)
{
    const bool moved = std::abs(x - m_last_x) > cursor_move_threshold || std::abs(y - m_last_y) > cursor_move_threshold;
    // Without m_written, a first reading at (0, 0) with no button and no kind would match the
    // initial fields and give no line.
    if (m_written && !moved && button == m_last_button && m_kind == m_last_kind)
        return std::nullopt;
    m_written = true;
    m_last_x = x;
    m_last_y = y;
    m_last_button = button;
    m_last_kind = m_kind;
    return CursorEvent{t, x, y, button, m_kind.value_or(CursorKind::Arrow)};
}

} // namespace pellix_capture::telemetry
