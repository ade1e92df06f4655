#include "commands/capture_windows/capture_windows.hpp"

#include <utility>

#include "commands/capture_windows/area_picker.hpp"
#include "flow/capture_bar_windows.hpp"

namespace pellix_desktop_lib::commands::capture_windows {
namespace {

// Decorated and resizable, above other windows on every workspace, so the notes stay in view
// while the user presents.
windows::WindowAttributes notes_attributes()
{
    windows::WindowAttributes attributes;
    attributes.title = "Speaker notes";
    attributes.width = 360;
    attributes.height = 420;
    attributes.min_width = 240;
    attributes.min_height = 160;
    attributes.keep_above = true;
    attributes.all_desktops = true;
    attributes.centred = true;
    return attributes;
}

} // namespace

std::expected<void, CommandError> open_capture_bar(WindowControl& windows, std::optional<std::string> source)
{
    if (auto shown = windows.show_capture_bar(source); !shown)
        return std::unexpected(error::command_error_from_core(shown.error()));
    return {};
}

void close_capture_bar(WindowControl& windows)
{
    windows.close_window(std::string(flow::capture_bar_label));
    windows.show_main_window();
}

std::expected<void, CommandError> open_area_picker(WindowControl& windows, DisplayInfo display)
{
    auto picker = area_picker_for(display);
    if (!picker)
        return std::unexpected(error::command_error_from_core(picker.error()));
    windows.hide_main_window();
    windows.close_window(std::string(area_picker_label));
    const int width = picker->attributes.width;
    const int height = picker->attributes.height;
    windows.create_window(std::string(area_picker_label), std::move(picker->route), std::move(picker->attributes), picker->place);
    // A window manager may have moved or clamped the new window to fit its work area; the second
    // placement puts it over the whole display as asked.
    windows.place_window(std::string(area_picker_label), picker->place, width, height);
    return {};
}

void cancel_area_selection(WindowControl& windows)
{
    windows.close_window(std::string(area_picker_label));
    windows.show_main_window_unless_open(std::string(flow::capture_bar_label));
}

std::expected<bool, CommandError> toggle_speaker_notes(WindowControl& windows)
{
    if (windows.has_window(notes_label)) {
        windows.close_window(std::string(notes_label));
        return false;
    }
    windows.create_window(std::string(notes_label), "index.html#/notes", notes_attributes(), std::nullopt);
    return true;
}

} // namespace pellix_desktop_lib::commands::capture_windows
