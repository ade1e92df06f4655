// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/recording/target_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::recording {

std::array<registry::AttachedHandler, 2> attached_target_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::list_capture_targets>(&list_capture_targets),
        registry::attach<cmd::resize_window>(&resize_window),
    };
}

} // namespace pellix_desktop_lib::commands::recording
