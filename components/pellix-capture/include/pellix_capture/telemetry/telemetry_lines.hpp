#pragma once

// The two telemetry files of a recording bundle, "cursor.jsonl" and "keys.jsonl": one compact JSON
// object per line, ended by a line feed, times in whole milliseconds of recording time with paused
// time removed. The forms here are byte-exact, since the editor and other tools read the files back:
//   {"t":1234,"x":0.25000,"y":0.75000,"b":0,"c":"arrow"}
//   {"k":"⇧⌘S","t":5120}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellix_capture::telemetry {

inline constexpr std::string_view log_target = "pellix_capture::telemetry";
inline constexpr std::string_view cursor_file_name = "cursor.jsonl";
inline constexpr std::string_view keys_file_name = "keys.jsonl";

// The system pointer's shapes, in the order of the media module's cursor list: the module's
// cursor-kind index is the enumerator's value.
enum class CursorKind : std::uint8_t {
    Arrow,
    IBeam,
    Pointer,
    OpenHand,
    ClosedHand,
    ResizeLeftRight,
    ResizeUpDown,
    Crosshair,
    NotAllowed,
};

// "arrow", "ibeam", "pointer", "openHand", ...
std::string_view cursor_kind_name(CursorKind kind);
// None for an index outside 0 to 8 (the module's answer for a pointer it does not know).
std::optional<CursorKind> cursor_kind_from_index(std::int32_t index);
std::optional<CursorKind> cursor_kind_from_name(std::string_view name);

struct CursorEvent {
    std::uint32_t t = 0;
    // Fractions of the captured area, not clamped: negative left of or above it, above 1 right of
    // or below it.
    double x = 0;
    double y = 0;
    // The left button is down.
    bool button = false;
    CursorKind kind = CursorKind::Arrow;

    friend bool operator==(const CursorEvent&, const CursorEvent&) = default;
};

struct KeyPress {
    // The shortcut as the key monitor named it; empty for a press without Control, Option or
    // Command, which is kept for its time only.
    std::string text;
    std::uint32_t t = 0;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Exactly five digits after the point, correctly rounded from the value's exact binary form, a
// minus sign for every negative value (so -0.000004 is "-0.00000"). Not for NaN or infinities.
std::string format_fraction(double value);

// One line of each file, line feed included. The cursor line needs finite x and y.
std::string cursor_line(const CursorEvent& event);
// The text is written as UTF-8 with quotes, backslashes and control characters escaped as the
// core JSON writer escapes them; ill-formed UTF-8 is replaced by U+FFFD first.
std::string key_line(const KeyPress& press);

} // namespace pellix_capture::telemetry
