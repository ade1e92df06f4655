/*
 * Closes the call prompt, and finishes an area selection by checking its size, swapping the picker
 * for the main window and emitting the selection as an event.
 */
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {
namespace {

constexpr double smallest_side = 16; // points

} // namespace

void dismiss_call_prompt(WindowControl& windows) { windows.close_window("call-prompt"); }

std::expected<void, CommandError> submit_area_selection(
    WindowControl& windows, bridge::EventEmitter& events, events::AreaSelected selection)
{
    // Checked before any window is touched, so a rejected selection leaves the picker open. A side
    // of exactly 16 passes.
    if (selection.width < smallest_side || selection.height < smallest_side)
        return std::unexpected(error::command_error_from_core(pellix_core::CoreError::invalid_input("area is too small")));
    windows.close_window("area-picker");
    windows.show_main_window_unless_open("capture-bar");
    if (auto sent = events.emit(selection); !sent)
        return std::unexpected(error::command_error_from_core(pellix_core::CoreError::platform(sent.error().display())));
    return {};
}

} // namespace pellix_desktop_lib::router::inline_commands
