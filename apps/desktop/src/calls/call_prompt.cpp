/*
 * Works out where the call prompt stands and how its window behaves, then opens it through
 * CallPromptWindows. show_call_prompt passes the monitor's geometry to the position function and
 * the result to creation, so monitor pixels become logical points in one place only.
 */
#include "calls/call_prompt.hpp"

#include <cmath>

namespace pellix_desktop_lib::calls {

windows::Position call_prompt_position(const std::optional<windows::MonitorGeometry>& monitor)
{
    if (!monitor)
        return {40, 40};
    // The geometry divided by the scale gives points: a 2560-pixel-wide monitor at x 0, y 0 and
    // scale 2 puts the prompt at 1280 - 360 - 16 = 904, 40.
    const double scale = monitor->scale;
    const double left = (monitor->x + monitor->width) / scale - call_prompt_width - 16;
    const double top = monitor->y / scale + 40;
    return {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top))};
}

windows::WindowAttributes call_prompt_attributes()
{
    windows::WindowAttributes attributes;
    attributes.width = call_prompt_width;
    attributes.height = call_prompt_height;
    attributes.decorated = false;
    attributes.resizable = false;
    attributes.transparent = true;
    attributes.keep_above = true;
    attributes.all_desktops = true;
    attributes.takes_focus = false;
    attributes.utility = true;
    return attributes;
}

pellix_core::Result<void> show_call_prompt(CallPromptWindows& windows, std::string_view query)
{
    const auto monitor = PELLIX_TRY(windows.primary_monitor());
    const windows::Position place = call_prompt_position(monitor);
    // Both windows carry the same label, so the old prompt is closed before the new one is
    // created.
    windows.close_window(call_prompt_label);
    return windows.create_window(call_prompt_label, "index.html#/" + std::string(query), call_prompt_attributes(), place);
}

} // namespace pellix_desktop_lib::calls
