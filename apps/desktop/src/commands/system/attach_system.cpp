// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/registry/commands.hpp"
#include "commands/system/system_commands.hpp"

namespace pellix_desktop_lib::commands::system {

std::array<registry::AttachedHandler, 4> attached_system_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::open_logs_folder>(&open_logs_folder),
        registry::attach<cmd::list_permissions>(&list_permissions),
        registry::attach<cmd::get_settings>(&get_settings),
        registry::attach<cmd::update_settings>(&update_settings),
    };
}

} // namespace pellix_desktop_lib::commands::system
