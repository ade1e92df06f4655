#include "commands/capture_windows/area_picker.hpp"

#include <cmath>

#include <fmt/format.h>

namespace pellix_desktop_lib::commands::capture_windows {
namespace {

// X keeps window sides in 16 unsigned bits and corners in 16 signed ones, and GTK refuses sides
// above 32767; a size beyond that would not be the display's size but an X error.
constexpr double longest_side = 32767;
constexpr double farthest_corner = 32767;

bool usable_side(double side) { return std::isfinite(side) && side >= 1 && side <= longest_side; }

bool usable_corner(double corner) { return std::isfinite(corner) && std::abs(corner) <= farthest_corner; }

int points(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

pellix_core::Result<AreaPicker> area_picker_for(const pellix_core::domain::capture::DisplayInfo& display)
{
    if (!usable_side(display.width) || !usable_side(display.height) || !usable_corner(display.x) ||
        !usable_corner(display.y))
        return std::unexpected(pellix_core::CoreError::invalid_input("display is not a usable rectangle"));
    AreaPicker picker;
    picker.route = fmt::format("index.html#/area?display={}", display.id);
    picker.place = {points(display.x), points(display.y)};
    picker.attributes.width = points(display.width);
    picker.attributes.height = points(display.height);
    picker.attributes.decorated = false;
    picker.attributes.resizable = false;
    picker.attributes.transparent = true;
    picker.attributes.keep_above = true;
    return picker;
}

} // namespace pellix_desktop_lib::commands::capture_windows
