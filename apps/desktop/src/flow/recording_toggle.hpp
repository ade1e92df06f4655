#pragma once

// One action for starting and stopping a recording, shared by the global shortcut and the
// menu-bar item, and the stop that both, the stop command and quitting use.

#include <functional>

#include "flow/app_handle.hpp"
#include "flow/capture_bar_windows.hpp"

namespace pellix_desktop_lib::flow {

// By the recorder's state now: recording or paused → spawn_stop_recording; finishing → nothing;
// idle → closes an open capture bar (main stays hidden), else opens one, publishing
// RecordingFailed with the error's text when that fails. Runs on the thread that owns the
// windows and does only quick work.
void toggle_recording(AppHandle& app, CaptureBarWindows& windows);

// Starts a detached thread that runs finish_recording and returns at once. While one such stop
// of this recorder runs, further calls do nothing, so a double press saves once. `app` outlives
// the thread (the shell's lives as long as the process).
void spawn_stop_recording(AppHandle& app);

// Ends the process through `exit` once nothing is left to save: a recording that runs or is
// paused is stopped and saved first (`on_saving` is called before, for the menu-bar title), a
// save under way is waited for. Returns at once; the waiting happens on a thread of its own.
void quit_after_saving(AppHandle& app, std::function<void()> on_saving, std::function<void()> exit);

} // namespace pellix_desktop_lib::flow
