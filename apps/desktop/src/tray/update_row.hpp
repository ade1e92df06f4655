#pragma once

// What the menu-bar item's `update` row needs of the update service. The service implements it
// and puts its one instance into the shell's managed state as `UpdateRow` (before the tray is
// created, so that the first menu already shows it); until then the row reads "Updates
// Unavailable in This Build" and is disabled. Header-only, so that the service does not link the
// tray nor the tray the service.
//
// Threads: every member may be called from any thread, the menu's handler calls them on the main
// thread, so none may block for long.

#include <functional>
#include <optional>
#include <string>

#include "updates/update_status.hpp"

namespace pellix_desktop_lib::tray {

class UpdateRow {
public:
    virtual ~UpdateRow() = default;

    // The status the row is built from, as the service holds it now.
    virtual updates::UpdateStatus status_now() const = 0;

    // Each starts a task on the runtime and returns at once; its outcome reaches the row only
    // as a status change. The service's own busy rule decides whether anything starts.
    // "Install Pellix {}": installs the pending update without a new check.
    virtual void start_install() = 0;
    // "Check for Updates…": checks the release feed and installs what it finds.
    virtual void start_check_and_install() = 0;

    // "Restart to Update to {}": restarts into the installed update, so it returns only when the
    // restart is refused, with the refusal's text (such as "Stop the recording before restarting
    // to update."); the tray logs it and shows the main window.
    virtual std::optional<std::string> restart_into_update() = 0;

    // The service calls `listener` after every status change, from whatever thread changed it;
    // the tray rebuilds its menu there. A later call replaces the listener.
    virtual void on_status_change(std::function<void()> listener) = 0;
};

} // namespace pellix_desktop_lib::tray
