/*
 * Answers the four update commands by handing each to the update service and pairs each command's
 * registry entry with its handler. Update state stays in the service, so the handlers hold none.
 */
#include "commands/updates/update_commands.hpp"

#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::updates {

UpdateStatus update_status(const Updates& service)
{
    return service.status_now();
}

UpdateStatus check_for_updates(Updates& service, bool install)
{
    return service.check_release_feed(install);
}

UpdateStatus install_update(Updates& service)
{
    return service.install_pending_update();
}

std::expected<void, error::CommandError> restart_to_update(Updates& service)
{
    // A value here means failure, the reverse of std::expected: it holds the refusal, moved whole
    // into the command error.
    if (auto refusal = service.restart_into_update())
        return std::unexpected(error::CommandError{std::move(*refusal)});
    return {};
}

std::array<registry::AttachedHandler, 4> attached_update_commands()
{
    // An added command also needs the array size raised here and in the header.
    return {
        registry::attach<registry::cmd::update_status>(&update_status),
        registry::attach<registry::cmd::check_for_updates>(&check_for_updates),
        registry::attach<registry::cmd::install_update>(&install_update),
        registry::attach<registry::cmd::restart_to_update>(&restart_to_update),
    };
}

} // namespace pellix_desktop_lib::commands::updates
