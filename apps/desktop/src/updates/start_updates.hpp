#pragma once

// The update service's place in the start: made from the application state, stored in the
// shell's managed state (as Updates, and as the menu-bar item's UpdateRow, before the tray is
// made), and its scheduled checks started unless this build has no release feed.

#include <functional>

#include "state/managed_state.hpp"
#include "updates/scheduled_checks.hpp"
#include "updates/updates.hpp"

namespace pellix_desktop_lib::bridge {
class EventEmitter;
}

namespace pellix_desktop_lib::updates {

struct UpdateRuntime {
    BlockingTimer after;
    std::function<void(std::function<void()>)> spawn_blocking;
};

// Needs the AppState in `managed`; without it nothing is started.
void start_updates(state::ManagedState& managed, bridge::EventEmitter& events, UpdateRuntime runtime,
    UpdaterSettings settings, CheckSchedule schedule = {});

} // namespace pellix_desktop_lib::updates
