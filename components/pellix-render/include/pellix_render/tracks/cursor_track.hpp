#pragma once

// The pointer as the editor and the motion computation read it back from "cursor.jsonl". The
// reading is lenient: a recording stays editable whatever a line holds. Each line is one JSON
// value, either an object {"t","x","y","b","c"} (unknown keys ignored, `b` and `c` may be left
// out, `c` may be null) or an array [t, x, y] with `b` and `c` optional at its end. A line that is
// anything else (blank, cut short, text after the value, a wrong type, a number out of range, a
// missing or repeated key) is skipped without a word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_render::tracks {

struct CursorEvent {
    // Milliseconds of recording time; in the file a whole number within 32 bits.
    std::uint32_t t = 0;
    // Fractions of the captured area.
    double x = 0;
    double y = 0;
    // The primary button is down; in the file a whole number from 0 to 255, any but 0 pressed.
    bool b = false;
    // The cursor kind's name ("arrow", "ibeam", ...), as recorded.
    std::optional<std::string> c;

    friend bool operator==(const CursorEvent&, const CursorEvent&) = default;
};

// Sorted by `t`; equal times keep their file order.
using CursorTrack = std::vector<CursorEvent>;

// None when the line is not a cursor event.
std::optional<CursorEvent> cursor_event_from_line(std::string_view line);

// Every readable line of the text, sorted (see track_text.hpp for how lines are cut).
CursorTrack cursor_track_from_text(std::string_view text);

} // namespace pellix_render::tracks
