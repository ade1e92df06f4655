#include "events/event_forwarding.hpp"

#include <string>
#include <variant>

#include "events/ui_events.hpp"
#include "pellix_core/log/log.hpp"

namespace pellix_desktop_lib::events {

void forward_events(pellix_core::events::EventReceiver receiver, const EventReaction& react, bridge::EventEmitter& emitter)
{
    namespace bus = pellix_core::events;
    for (;;) {
        bus::Received received = receiver.receive();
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
