/*
 * Installs the menu that fits the recorder state and update status, and rewrites the title. create
 * comes first; after it, refresh replaces the menu only when the state changes, while rebuild does
 * so regardless. The free functions find the tray in the managed state and pass the call on.
 */
#include "tray/tray.hpp"

#include <utility>

#include "pellix_core/log/log.hpp"
#include "state/app_state.hpp"

namespace pellix_desktop_lib::tray {

using pellix_core::domain::capture::RecorderState;

Tray::Tray(std::shared_ptr<TrayBackend> backend, UpdateSource updates)
    : m_backend(std::move(backend))
    , m_updates(std::move(updates))
{
}

pellix_core::Result<void> Tray::create()
{
    auto lock = m_mutex.lock();
    // Does not go through install_locked, which would log the error and drop it instead of
    // returning it.
    PELLIX_TRY(m_backend->install_menu(build_tray_menu(RecorderState::Idle, m_updates())));
    m_last_menu_state = RecorderState::Idle;
    return {};
}

void Tray::install_locked(RecorderState state)
{
    auto installed = m_backend->install_menu(build_tray_menu(state, m_updates()));
    if (!installed) {
        pellix_core::log::warn(log_target, "could not rebuild tray menu", {{"err", installed.error().display()}});
        return;
    }
    // Set only on success: if the menu for Recording fails after Idle, Idle stays here and the
    // next Recording refresh tries again.
    m_last_menu_state = state;
}

void Tray::refresh(std::uint64_t elapsed_ms, RecorderState state)
{
    auto lock = m_mutex.lock();
    if (m_last_menu_state != state)
        install_locked(state);
    // Runs even when the menu is kept: refreshes at 1000 and 2000 ms of one recording install one
    // menu but set the title twice.
    m_backend->set_title(tray_title(state, elapsed_ms));
}

void Tray::rebuild(const StateSource& current)
{
    auto lock = m_mutex.lock();
    // Idle is the last resort, used only when no menu has been installed yet.
    install_locked(current().value_or(m_last_menu_state.value_or(RecorderState::Idle)));
}

void refresh_tray(const state::ManagedState& managed, std::uint64_t elapsed_ms, RecorderState state)
{
    if (auto tray = managed.try_state<Tray>())
        tray->refresh(elapsed_ms, state);
}

void rebuild_tray_menu(const state::ManagedState& managed)
{
    auto tray = managed.try_state<Tray>();
    auto app = managed.try_state<state::AppState>();
    if (!tray || !app)
        return;
    // Capturing `app` by reference relies on rebuild calling the source before it returns and not
    // storing it.
    tray->rebuild([&app]() -> std::optional<RecorderState> {
        if (auto status = app->recorder->try_status())
            return status->state;
        return std::nullopt;
    });
}

} // namespace pellix_desktop_lib::tray
