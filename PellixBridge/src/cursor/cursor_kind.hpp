#pragma once

// Which of the nine pointer shapes a cursor is: by the name its client gave it, else by its size
// and hot spot compared with the shapes' own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pellix_bridge::cursor {

// A pointer image's size and hot spot, in points from its top-left corner.
struct CursorMetrics {
    double hot_x = 0;
    double hot_y = 0;
    double width = 0;
    double height = 0;
};

// The kind of a cursor name of the X cursor font or of the CSS names that themes provide
// ("left_ptr", "text", "ew-resize", ...), compared exactly.
std::optional<std::size_t> kind_of_cursor_name(std::string_view name);

// The first entry whose hot spot is less than half a point away in x and in y and whose size is
// exactly equal.
std::optional<std::size_t> kind_of_cursor_metrics(const CursorMetrics& current, std::span<const CursorMetrics> kinds);

// By name when the name is one of the kinds', else by metrics.
std::optional<std::size_t> match_cursor_kind(
    std::optional<std::string_view> name, const CursorMetrics& current, std::span<const CursorMetrics> kinds);

// The kind of the pointer the display of DISPLAY shows now; none for a shape outside the nine or
// without a display.
std::optional<std::size_t> current_cursor_kind();

} // namespace pellix_bridge::cursor
