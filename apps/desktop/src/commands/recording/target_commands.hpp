#pragma once

// The two commands that prepare a recording: what can be recorded, and an exact size for the
// window about to be recorded. Both wait on the X server, so both run their work on the blocking
// pool and never on the main thread; several may run at once, each listing and each resize on an
// X connection of its own. Neither changes the application state; both use its media module.

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "commands/frame/blocking_pool.hpp"
#include "commands/frame/deferred.hpp"
#include "commands/registry/attach.hpp"
#include "error/command_error.hpp"
#include "pellix_core/domain/capture_targets.hpp"

namespace pellix_desktop_lib::state {
class AppState;
}

namespace pellix_desktop_lib::commands::recording {

using error::CommandError;
using TargetsAnswer = std::expected<pellix_core::domain::capture::CaptureTargets, CommandError>;
using ResizeAnswer = std::expected<void, CommandError>;

// The details of the media module's refusals, after their kinds' prefixes. Resizing needs an X
// display (none under a pure Wayland session), where the module answers 1.
inline constexpr std::string_view resize_needs_x11 =
    "Resizing other apps' windows needs an X11 session. Log in with an X11 (Xorg) session to use it.";
inline constexpr std::string_view resize_window_gone = "that window has closed or moved to another workspace";
inline constexpr std::string_view resize_size_refused = "the app didn't accept that window size";

// The displays, other apps' windows, apps with audio and cameras of the desktop now, through the
// application's media module; the listing's errors unchanged ("permission denied: screen
// recording is not allowed" without a display).
frame::Deferred<TargetsAnswer> list_capture_targets(state::AppState& state, const frame::BlockingPool& pool);

// The module's answer for resizing: 0 done, 1 no X display, 2 no such window of another app, any
// other code a size the window or the module refused.
pellix_core::Result<void> resize_outcome(std::int32_t code);

// Gives another app's window the size in points through the application's media module, which
// checks the size (not finite, below 1 or above 32767 is refused with the window untouched).
frame::Deferred<ResizeAnswer> resize_window(
    state::AppState& state, const frame::BlockingPool& pool, std::uint32_t window_id, double width, double height);

std::array<registry::AttachedHandler, 2> attached_target_commands();

} // namespace pellix_desktop_lib::commands::recording
