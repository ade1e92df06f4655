#pragma once

// The window over one display in which the user drags the area to record: where it goes, how big
// it is and what it shows, from the display the page names.

#include <string>
#include <string_view>

#include "pellix_core/domain/capture_targets.hpp"
#include "pellix_core/result.hpp"
#include "windows/capture_bar.hpp"
#include "windows/window_attributes.hpp"

namespace pellix_desktop_lib::commands::capture_windows {

inline constexpr std::string_view area_picker_label = "area-picker";

struct AreaPicker {
    std::string route; // "index.html#/area?display={id}"
    windows::Position place; // the display's top-left corner, in points
    windows::WindowAttributes attributes; // the display's size, no frame, above everything
};

// InvalidInput "display is not a usable rectangle" for a corner or size that is not finite, a
// side under 1 point or over 32767 points, or a corner outside what X can place a window at; a
// fraction of a point is rounded to the nearest whole one.
[[nodiscard]] pellix_core::Result<AreaPicker> area_picker_for(const pellix_core::domain::capture::DisplayInfo& display);

} // namespace pellix_desktop_lib::commands::capture_windows
