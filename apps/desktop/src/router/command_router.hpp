#pragma once

// The one entry of every page's call of a command: `route_invocation`, the page bridge's invoke
// handler. It matches the name exactly against the declared commands and answers false, leaving
// the invocation alone, for any other name and for a declared command no handler is attached to
// yet (the shell then answers "Command {} not found").
//
// A matched command takes the application state (from the managed state, where the setup puts
// it) and its other services, then its arguments by their keys, as attach.hpp reads them. Sync
// and inline commands run inside the call, on the main thread; asynchronous ones are moved whole
// into a task on the shared runtime and answer when they finish, in whatever order that is.
//
// Threads: `route_invocation` on the main thread only; tasks on the runtime's threads.

#include <functional>
#include <memory>
#include <optional>

#include "bridge/event_emitter.hpp"
#include "bridge/invocation.hpp"
#include "commands/dialogs/file_dialog.hpp"
#include "commands/frame/blocking_pool.hpp"
#include "commands/registry/attach.hpp"
#include "pellix_platform/desktop/system_opener.hpp"
#include "router/command_table.hpp"
#include "router/window_control.hpp"
#include "state/managed_state.hpp"

namespace pellix_desktop_lib::router {

// What the commands reach besides the application state. Everything outlives the router.
struct RouterServices {
    state::ManagedState& managed;
    WindowControl& windows;
    bridge::EventEmitter& events;
    // Starts a detached task on the shared runtime.
    std::function<void(std::function<void()>)> spawn;
    pellix_platform::desktop::SystemOpener opener;
    // The runtime's pool for blocking work, where asynchronous commands run theirs.
    commands::frame::BlockingPool blocking;
    // The dialog the commands ask the user for a file with; without one, every choice is
    // answered as cancelled, with a warning in the log.
    std::shared_ptr<commands::dialogs::FileDialog> file_dialog = {};
};

class CommandRouter {
public:
    CommandRouter(CommandTable table, RouterServices services);
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    bool route_invocation(bridge::Invocation& invocation);

private:
    // The services handlers find by type; the application state among them once it is managed.
    std::shared_ptr<const commands::registry::CommandServices> services();

    CommandTable m_table;
    RouterServices m_services;
    std::shared_ptr<const commands::registry::CommandServices> m_without_state;
    std::shared_ptr<const commands::registry::CommandServices> m_with_state; // main thread
    std::shared_ptr<void> m_state; // keeps what m_with_state points to
    std::shared_ptr<void> m_updates; // the same for the update service, once it is there
};

// The router as the page bridge's invoke handler.
bridge::InvokeHandler invoke_handler(std::shared_ptr<CommandRouter> router);

} // namespace pellix_desktop_lib::router
