#include "events/event_forwarding.hpp"

#include <string>
#include <thread>
#include <variant>

#include "events/ui_events.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::events {
namespace {

namespace bus = pellix_core::events;

// The next thing the bus holds. With nothing there, the thread first steps aside for a sender
// that may share its core: woken at each publish, it would take the core from that sender once
// per event of a burst (a context switch each) and hand the pages the burst in crumbs; after
// the sender has run, the burst's events are waiting and go one after another in one stretch.
bus::Received next(bus::EventReceiver& receiver)
{
    if (bus::Received received = receiver.try_receive(); !std::holds_alternative<bus::Empty>(received))
        return received;
    std::this_thread::yield();
    return receiver.receive();
}

} // namespace

void forward_events(pellix_core::events::EventReceiver receiver, const EventReaction& react, bridge::EventEmitter& emitter)
{
    for (;;) {
        bus::Received received = next(receiver);
        if (std::holds_alternative<bus::Closed>(received))
            return;
        if (const auto* lagged = std::get_if<bus::Lagged>(&received)) {
            pellix_core::log::warn(log_target, "UI event stream lagged", {{"skipped", std::to_string(lagged->skipped)}});
            continue;
        }
        auto* event = std::get_if<bus::AppEvent>(&received);
        if (event == nullptr)
            continue;
        if (react)
            react(*event);
        // This receiver's own copy, so it goes into the page's event whole.
        if (auto emitted = emitter.emit(PellixEvent{std::move(*event)}); !emitted)
            pellix_core::log::warn(log_target, "failed to emit event to UI", {{"err", emitted.error().display()}});
    }
}

} // namespace pellix_desktop_lib::events
