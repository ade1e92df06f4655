#pragma once

// The menu-bar item's state: which recorder state its menu was built for ("tray lock"), and the
// rules for replacing the menu and rewriting the title. The item itself is a TrayBackend, so the
// same rules drive the real indicator and the tests' fake one.
//
// Threads: every member may be called from any thread. "tray lock" is held across the
// comparison, the menu's installation and the title, so two refreshes never interleave; it is
// never held while another lock is taken, apart from the backend's own short ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pellix_core/domain/capture_request.hpp"
#include "pellix_core/result.hpp"
#include "pellix_core/sync/named_mutex.hpp"
#include "state/managed_state.hpp"
#include "tray/tray_model.hpp"

namespace pellix_desktop_lib::tray {

class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    // Replaces the whole menu; an error leaves the old one in place. Returns before the window
    // system shows it.
    [[nodiscard]] virtual pellix_core::Result<void> install_menu(const TrayMenu& menu) = 0;
    // None removes the title. Failures are the backend's to drop.
    virtual void set_title(const std::optional<std::string>& title) = 0;
};

class Tray {
public:
    // The update service's status now, or none while no service is registered.
    using UpdateSource = std::function<std::optional<updates::UpdateStatus>()>;

    // `backend` is not null.
    Tray(std::shared_ptr<TrayBackend> backend, UpdateSource updates);

    // Installs the idle menu; its error is the start's. Afterwards the menu shows the idle state.
    [[nodiscard]] pellix_core::Result<void> create();

    // A new menu only when `state` is not the one the menu was built for, then the title.
    void refresh(std::uint64_t elapsed_ms, pellix_core::domain::capture::RecorderState state);
    // A new menu whatever was built before (the update row changed); the title stays. `current`
    // is read under "tray lock", so a refresh cannot slip in between and be undone by an older
    // state; none (a start holds the recorder) keeps the state the menu was built for.
    using StateSource = std::function<std::optional<pellix_core::domain::capture::RecorderState>()>;
    void rebuild(const StateSource& current);

private:
    // With "tray lock" held.
    void install_locked(pellix_core::domain::capture::RecorderState state);

    std::shared_ptr<TrayBackend> m_backend;
    UpdateSource m_updates;
    pellix_core::sync::NamedMutex m_mutex{"tray lock"};
    std::optional<pellix_core::domain::capture::RecorderState> m_last_menu_state; // guarded by m_mutex
};

// The application's item, from the shell's managed state; both do nothing before it is created.
// The event forwarder calls refresh_tray on every RecorderChanged, the update service
// rebuild_tray_menu after every status change; neither waits for a recording that is starting.
void refresh_tray(
    const state::ManagedState& managed, std::uint64_t elapsed_ms, pellix_core::domain::capture::RecorderState state);
void rebuild_tray_menu(const state::ManagedState& managed);

} // namespace pellix_desktop_lib::tray
