#pragma once

// The menu-bar item and the global shortcut as the application's setup makes them, wired to the
// application state, the shell's windows and its runtime. Both run on the main thread during the
// setup, after the application state is managed.

#include "pellix_core/result.hpp"
#include "state/managed_state.hpp"

namespace pellix_desktop_lib::windows {
class ShellWindows;
}

namespace pellix_desktop_lib::shell {
class TaskRuntime;
}

namespace pellix_desktop_lib::tray {

// Creates the item with the idle menu (its failure is the start's), its icon or the fallback,
// and the ticker; the item goes into `managed` as `Tray`, so refresh_tray finds it. Quitting
// from the menu, SIGTERM and SIGINT save a running recording first.
[[nodiscard]] pellix_core::Result<void> create_tray(
    state::ManagedState& managed, windows::ShellWindows& windows, shell::TaskRuntime& runtime);

// Ctrl+Shift+2 runs the recording toggle; taken by another app, it is only logged.
[[nodiscard]] pellix_core::Result<void> register_shortcut(state::ManagedState& managed, windows::ShellWindows& windows);

} // namespace pellix_desktop_lib::tray
