#pragma once

// The shell's built-in commands that the pages use, once the gate (invocation_gate.hpp) let
// them through: moving a window by dragging and maximising it from a drag region, closing
// ("main" only hides) and focusing the caller's own window, the read-only window queries, event
// listening, and a pop-up menu over the caller's window built and shown in one "popup" call
// (windows/native_menu.hpp) in place of new, append and popup. Everything else that is granted answers "Command {name} is not supported on
// Linux": reading any image file by path would pass the asset scope by, and an emit of one of
// the back end's own events would let a page forge them for the other windows.
//
// Main thread only, as invocations arrive.

#include "bridge/invocation.hpp"
#include "shell/acl/invocation_gate.hpp"

namespace pellix_desktop_lib::windows {
class ShellWindows;
}

namespace pellix_desktop_lib::shell::acl {

// `windows` outlives the handler.
BuiltinHandler builtin_commands(windows::ShellWindows& windows);

} // namespace pellix_desktop_lib::shell::acl
