#pragma once

// The module's one key monitor: a thread of its own, on a connection of its own, that reports
// every key press of every keyboard to one C callback, as a text of describe_key.
//
// Start and stop may be called from any thread, also from inside the callback. Outside the
// callback, stop returns only after the monitor thread has ended, so no callback runs any more
// and the caller may free the context. Inside it, stop cannot wait for its own thread: the
// monitor ends when the callback returns, and no further callback comes.

#include "PellixBridge.h"

namespace pellix_bridge::keys {

// Stops any earlier monitor, then starts one that calls `callback` with `context`. True once
// the server sends the monitor every key press; false (and no monitor) without a callback, a
// display, XInput 2.2 or XKB.
bool start_key_monitor(pellix_key_fn callback, void* context);

// Does nothing when no monitor runs.
void stop_key_monitor();

} // namespace pellix_bridge::keys
