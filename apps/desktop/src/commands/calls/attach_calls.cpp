// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/calls/call_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::calls {

std::array<registry::AttachedHandler, 2> attached_call_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::active_calls>(&active_calls),
        registry::attach<cmd::record_call>(&record_call),
    };
}

} // namespace pellix_desktop_lib::commands::calls
