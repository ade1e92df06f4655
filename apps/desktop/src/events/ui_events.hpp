#pragma once

// The payloads of the typed events the web interface listens to. "area-selected" carries the
// picked area exactly as the picker submitted it (the core's record); "pellix-event" wraps every
// event of the back end's bus.

#include "pellix_core/domain/capture_targets_json.hpp"
#include "pellix_core/events/app_event_json.hpp"
#include "pellix_core/json/json.hpp"

namespace pellix_desktop_lib::events {

using AreaSelected = pellix_core::domain::capture::AreaSelected;

struct PellixEvent {
    pellix_core::events::AppEvent event;
    friend bool operator==(const PellixEvent&, const PellixEvent&) = default;
};

} // namespace pellix_desktop_lib::events

namespace pellix_core::json {

template <>
struct WrapperSchema<pellix_desktop_lib::events::PellixEvent> {
    static constexpr TypeInfo info{"PellixEvent", "pellix_desktop_lib::events",
        " A typed wrapper of the back end's events, so the bindings generator can give the web interface a listener."};
    static constexpr auto member = &pellix_desktop_lib::events::PellixEvent::event;
};

} // namespace pellix_core::json
