#include "router/command_router.hpp"

#include <utility>

#include "pellix_core/log/log.hpp"
#include "state/app_state.hpp"
#include "updates/updates.hpp"

namespace pellix_desktop_lib::router {
namespace {

namespace registry = commands::registry;
using pellix_core::json::Node;

void answer(bridge::Reply& reply, registry::Reply outcome)
{
    if (outcome.outcome == registry::Reply::Outcome::Resolve)
        reply.resolve(std::move(outcome.json));
    else
        reply.reject(std::move(outcome.json));
}

void start(const AttachedHandler& handler, const registry::CommandServices& services, const bridge::InvocationBody& body,
    AttachedHandler::Answer answered)
{
    handler.body(services, std::get_if<Node>(&body), std::move(answered));
}

// A build or test without the shell's dialog: nothing to ask the user with.
class NoFileDialog final : public commands::dialogs::FileDialog {
public:
    void choose(commands::dialogs::FileChoice choice, Chosen chosen) const override
    {
        pellix_core::log::warn("pellix_desktop_lib", "no file dialog to ask with", {{"title", choice.title}});
        chosen(std::nullopt);
    }
};

RouterServices with_file_dialog(RouterServices services)
{
    if (!services.file_dialog)
        services.file_dialog = std::make_shared<NoFileDialog>();
    return services;
}

registry::CommandServices base_services(RouterServices& services)
{
    registry::CommandServices found;
    found.provide(services.windows);
    found.provide(services.events);
    found.provide(services.opener);
    found.provide(services.blocking);
    found.provide(*services.file_dialog);
    return found;
}

} // namespace

CommandRouter::CommandRouter(CommandTable table, RouterServices services)
    : m_table(std::move(table))
    , m_services(with_file_dialog(std::move(services)))
    , m_without_state(std::make_shared<registry::CommandServices>(base_services(m_services)))
{
}

std::shared_ptr<const registry::CommandServices> CommandRouter::services()
{
    if (m_with_state && m_updates)
        return m_with_state;
    // The update service starts after the application state, and not at all in some tests: the
    // services are made again once it is there.
    auto updates = m_services.managed.try_state<updates::Updates>();
    if (m_with_state && !updates)
        return m_with_state;
    auto app = m_state ? std::static_pointer_cast<state::AppState>(m_state) : m_services.managed.try_state<state::AppState>();
    if (!app)
        return m_without_state;
    auto with_state = std::make_shared<registry::CommandServices>(base_services(m_services));
    with_state->provide(*app);
    if (updates)
        with_state->provide(*updates);
    m_state = std::move(app);
    m_updates = std::move(updates);
    m_with_state = std::move(with_state);
    return m_with_state;
}

bool CommandRouter::route_invocation(bridge::Invocation& invocation)
{
    const std::optional<CommandEntry> command = m_table.match(invocation.command);
    if (!command || !command->handler)
        return false;
    auto found = services();
    if (command->runs == Runs::Sync || command->runs == Runs::Inline) {
        // Their handlers answer before the call returns (attach refuses any other), so the
        // reply may stay where it is.
        start(*command->handler, *found, invocation.body,
            [&reply = invocation.reply](registry::Reply outcome) { answer(reply, std::move(outcome)); });
        return true;
    }
    // The task owns the invocation from here, and whatever answers it later shares it; the
    // handler and the services outlive both.
    auto moved = std::make_shared<bridge::Invocation>(std::move(invocation));
    m_services.spawn([handler = command->handler, found = std::move(found), moved = std::move(moved)] {
        start(*handler, *found, moved->body, [moved](registry::Reply outcome) { answer(moved->reply, std::move(outcome)); });
    });
    return true;
}

bridge::InvokeHandler invoke_handler(std::shared_ptr<CommandRouter> router)
{
    return [router = std::move(router)](bridge::Invocation& invocation) { return router->route_invocation(invocation); };
}

} // namespace pellix_desktop_lib::router
