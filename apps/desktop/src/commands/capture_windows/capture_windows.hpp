#pragma once

// The commands that open and close the windows around a recording: the capture bar, the area
// picker over one display and the speaker notes. All run on the main thread, the windows' own,
// and answer at once; submit_area_selection is the router's own.
//
// The notes window is an ordinary window to other programs: X has no way to keep it out of
// someone else's screen capture, so nothing here promises that it stays out of a recording.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/capture_targets.hpp"
#include "router/window_control.hpp"

namespace pellix_desktop_lib::commands::capture_windows {

using error::CommandError;
using pellix_core::domain::capture::DisplayInfo;
using router::WindowControl;

inline constexpr std::string_view notes_label = "notes";

// A source other than "display", "window", "area" and "device" is refused with nothing hidden or
// opened; otherwise main is hidden and the bar opens (replacing an open one).
std::expected<void, CommandError> open_capture_bar(WindowControl& windows, std::optional<std::string> source);
void close_capture_bar(WindowControl& windows);
// Refuses a display that is not a usable rectangle before any window changes; otherwise hides
// main and opens the one picker over the display, placed and sized again once it exists.
std::expected<void, CommandError> open_area_picker(WindowControl& windows, DisplayInfo display);
// Closes the picker, if any, and shows main unless the capture bar is open.
void cancel_area_selection(WindowControl& windows);
// Closes an open notes window and answers false; else opens it and answers true.
std::expected<bool, CommandError> toggle_speaker_notes(WindowControl& windows);

std::array<registry::AttachedHandler, 5> attached_capture_window_commands();

} // namespace pellix_desktop_lib::commands::capture_windows
