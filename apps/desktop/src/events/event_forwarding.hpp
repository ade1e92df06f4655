#pragma once

// The one bridge from the event bus to the web interface: every event of the bus, one at a time
// in the order it was published, first through its reaction (the tray, the call prompt,
// automatic transcription), then to every window as "pellix-event". Events the receiver lost in
// a lag get a warning, no reaction and no replay. Nothing that fails ends the forwarding; only
// the closing of the bus does.

#include <functional>
#include <string_view>

#include "bridge/event_emitter.hpp"
#include "pellix_core/events/event_bus.hpp"

namespace pellix_desktop_lib::events {

inline constexpr std::string_view log_target = "pellix_desktop_lib::events";

// Runs on the forwarding thread before its event is emitted; logs its own failures.
using EventReaction = std::function<void(const pellix_core::events::AppEvent&)>;

// Blocks the calling thread until every sender of the bus is gone.
void forward_events(pellix_core::events::EventReceiver receiver, const EventReaction& react, bridge::EventEmitter& emitter);

} // namespace pellix_desktop_lib::events
