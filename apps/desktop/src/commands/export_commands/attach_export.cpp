// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/export_commands/export_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::export_commands {

std::array<registry::AttachedHandler, 6> attached_export_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::export_recording>(&export_recording),
        registry::attach<cmd::cancel_export>(&cancel_export),
        registry::attach<cmd::exporting_recording>(&exporting_recording),
        registry::attach<cmd::reveal_export>(&reveal_export),
        registry::attach<cmd::open_export>(&open_export),
        registry::attach<cmd::copy_export>(&copy_export),
    };
}

} // namespace pellix_desktop_lib::commands::export_commands
