/*
 * Maps the id of a chosen menu row to its action. Pausing and updating ask the recorder or the
 * update service for its state at the moment of the choice, so a row drawn earlier still acts on
 * the current state. A failed pause or a refused restart is logged, since the menu has no caller
 * to return it to.
 */
#include "tray/menu_choice.hpp"

#include <variant>

#include "flow/recording_toggle.hpp"
#include "pellix_core/log/log.hpp"
#include "tray/tray_model.hpp"

namespace pellix_desktop_lib::tray {
namespace {

using pellix_core::domain::capture::RecorderState;
namespace status = updates::update_status;

// In any state but Recording and Paused this returns early, so `changed` is read only after a real
// attempt.
void toggle_pause(flow::AppHandle& app)
{
    const RecorderState state = app.recorder->status().state;
    pellix_core::Result<pellix_core::domain::capture::RecorderStatus> changed;
    if (state == RecorderState::Recording)
        changed = app.recorder->pause();
    else if (state == RecorderState::Paused)
        changed = app.recorder->resume();
    else
        return;
    if (!changed)
        pellix_core::log::warn(flow_log_target, "pause toggle failed", {{"err", changed.error().display()}});
}

void choose_update(const MenuChoiceServices& services)
{
    // Calling an empty function would throw, so an unset source counts as no service.
    const std::shared_ptr<UpdateRow> updates = services.updates ? services.updates() : nullptr;
    if (!updates)
        return;
    const updates::UpdateStatus now = updates->status_now();
    if (std::holds_alternative<status::Available>(now)) {
        updates->start_install();
    } else if (std::holds_alternative<status::Ready>(now)) {
        // A returned message means the restart was refused; the main window is then brought up as
        // well as the log line written.
        if (auto refused = updates->restart_into_update()) {
            pellix_core::log::warn(log_target, "restart to update refused", {{"message", *refused}});
            services.app.windows->show_main_window();
        }
    } else {
        updates->start_check_and_install();
    }
}

} // namespace

void on_tray_menu_event(const MenuChoiceServices& services, std::string_view id)
{
    if (id == "open") {
        services.app.windows->show_main_window();
    } else if (id == "quit") {
        services.quit();
    } else if (id == "pause") {
        toggle_pause(services.app);
    } else if (id == "toggle") {
        flow::toggle_recording(services.app, services.windows);
    } else if (id == "update") {
        choose_update(services);
    } else if (id == "feedback" || id == "feature") {
        // When no address comes back, nothing is opened.
        if (auto address = feedback_url(services.site, id, services.version))
            services.open(*address);
    }
}

} // namespace pellix_desktop_lib::tray
