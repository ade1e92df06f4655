#pragma once

// The global shortcut Ctrl+Shift+2 on X11: a passive grab of the key "2" with Control and Shift
// on the root window, in every combination of NumLock and CapsLock, so the locks never stop it.
// Presses reach `on_press` on the main thread through a GDK filter on the root window; releases,
// presses of other combinations and the repeats of a held key do not. The grab lasts for the
// life of the process.

#include <functional>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_desktop_lib::hotkeys {

inline constexpr std::string_view log_target = "pellix_desktop_lib::hotkeys";
inline constexpr std::string_view shortcut_taken_text = "Ctrl+Shift+2 is taken by another app; use the menu bar instead";

// Main thread, after GTK opened its display. The first error means no shortcut service at all
// (no X11 display); the combination being taken is the inner error, after which nothing is
// grabbed and `on_press` is never called.
enum class GrabOutcome { Grabbed, Taken };
[[nodiscard]] pellix_core::Result<GrabOutcome> grab_recording_shortcut(std::function<void()> on_press,
    std::string* taken_error = nullptr);

// The setup's step: grabs the shortcut for `toggle`; a taken combination is logged as a warning
// with `err` and is not an error.
[[nodiscard]] pellix_core::Result<void> register_recording_shortcut(std::function<void()> toggle);

} // namespace pellix_desktop_lib::hotkeys
