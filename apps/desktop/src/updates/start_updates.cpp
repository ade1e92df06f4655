/*
 * Wires the update service to the rest of the application: the settings and a set of callbacks go
 * into one shared object, which managed state then holds under two types. The scheduled checks
 * come last, since they work on that same object.
 */
#include "updates/start_updates.hpp"

#include "bridge/event_emitter.hpp"
#include "state/app_state.hpp"
#include "updates/package_install.hpp"
#include "updates/restart.hpp"

namespace pellix_desktop_lib::updates {

void start_updates(state::ManagedState& managed, bridge::EventEmitter& events, UpdateRuntime runtime,
    UpdaterSettings settings, CheckSchedule schedule)
{
    const auto app = managed.try_state<state::AppState>();
    if (!app)
        return;
    // Read here because `settings` is moved into the service below.
    const bool has_feed = settings.feed_url.has_value();
    // `events` is captured by reference, so the emitter must outlive the service.
    UpdateServices services{
        .emit = [&events](const UpdateStatus& status) { return events.emit(UpdateChanged{status}); },
        .recorder_idle =
            [recorder = app->recorder] { return recorder->status().state == pellix_core::domain::capture::RecorderState::Idle; },
        .install_root = &running_install_root,
        .spawn_blocking = runtime.spawn_blocking,
        .restart = &exec_into,
    };
    auto updates = std::make_shared<Updates>(std::move(settings), std::move(services));
    managed.manage(updates);
    managed.manage(std::static_pointer_cast<tray::UpdateRow>(updates));
    if (!has_feed)
        return;
    // The callback reads the settings store when it is called, so it gives the auto-install choice
    // of that moment.
    scheduled_update_checks(updates, std::move(runtime.after),
        [store = app->settings] { return store->get().updates.auto_install; }, schedule);
}

} // namespace pellix_desktop_lib::updates
