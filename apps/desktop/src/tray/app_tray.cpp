// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "tray/app_tray.hpp"

#include <memory>
#include <string>
#include <utility>

#include <glib.h>

#include "flow/recording_toggle.hpp"
#include "hotkeys/recording_shortcut.hpp"
#include "pellix_core/error.hpp"
#include "pellix_platform/desktop/system_opener.hpp"
#include "shell/run.hpp"
#include "shell/task_runtime.hpp"
#include "tray/indicator_backend.hpp"
#include "tray/menu_choice.hpp"
#include "tray/tray.hpp"
#include "tray/tray_ticker.hpp"
#include "windows/shell_windows.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;

// Through the opener open_website uses; its outcome is not the menu's to report.
void open_address(const std::string& address)
{
    static_cast<void>(pellix_platform::desktop::SystemOpener{}.open(address));
}

// Turns a missing state into an error, so both functions below fail cleanly instead of
// dereferencing null when called before the state is managed.
pellix_core::Result<std::shared_ptr<state::AppState>> app_state(const state::ManagedState& managed)
{
    auto app = managed.try_state<state::AppState>();
    if (!app)
        return std::unexpected(pellix_core::CoreError::platform("the application state is not managed"));
    return app;
}

} // namespace

// `managed` and `windows` are held by reference in handlers that outlive this call, so both must
// last as long as the tray.
pellix_core::Result<void> create_tray(state::ManagedState& managed, windows::ShellWindows& windows, shell::TaskRuntime& runtime)
{
    auto app = PELLIX_TRY(app_state(managed));
    // Looked up again at each use: null until an UpdateRow is managed, and the row from then on.
    auto update_row = [&managed] { return managed.try_state<UpdateRow>(); };
    auto updates = [update_row]() -> std::optional<updates::UpdateStatus> {
        auto row = update_row();
        return row ? std::optional(row->status_now()) : std::nullopt;
    };
    // Filled in before the item can deliver a choice; never destroyed, like the state.
    auto* tray_slot = new std::shared_ptr<Tray>;
    // The tray needs the backend, the backend needs the menu handler, and the handler needs quit,
    // so quit exists before the tray and reaches it through the slot. The closure also keeps the
    // state alive, whose flow `services` refers to.
    auto quit = [app, tray_slot] {
        flow::quit_after_saving(
            app->flow, [tray_slot] { (*tray_slot)->refresh(0, RecorderState::Finishing); }, [] { shell::quit(0); });
    };
    // Not deleted here, as the menu handler keeps the bare pointer.
    auto* services = new MenuChoiceServices{app->flow, windows, update_row, quit, open_address, PELLIX_WEBSITE, PELLIX_APP_VERSION};
    auto backend = IndicatorBackend::create(prepare_tray_icon(), [services](std::string id) { on_tray_menu_event(*services, id); });
    auto tray = std::make_shared<Tray>(backend, updates);
    // On an error this returns before the tray is managed or its ticker started.
    PELLIX_TRY(tray->create());
    *tray_slot = tray;
    // Managed before the listener below is set, since rebuild_tray_menu looks the tray up here and
    // does nothing without it.
    managed.manage(tray);
    if (auto row = update_row())
        row->on_status_change([&managed] { rebuild_tray_menu(managed); });
    shell::on_quit_request(quit);
    start_tray_ticker(runtime.context(), tray, app->recorder);
    return {};
}

pellix_core::Result<void> register_shortcut(state::ManagedState& managed, windows::ShellWindows& windows)
{
    auto app = PELLIX_TRY(app_state(managed));
    // Shares ownership of the state but only refers to `windows`, which must outlive the shortcut.
    return hotkeys::register_recording_shortcut([app, &windows] { flow::toggle_recording(app->flow, windows); });
}

} // namespace pellix_desktop_lib::tray
