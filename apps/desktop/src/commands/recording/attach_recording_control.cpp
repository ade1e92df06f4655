// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/recording/recording_control.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::recording {

std::array<registry::AttachedHandler, 6> attached_recording_control_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::start_recording>(&start_recording),
        registry::attach<cmd::cancel_countdown>(&cancel_countdown),
        registry::attach<cmd::pause_recording>(&pause_recording),
        registry::attach<cmd::resume_recording>(&resume_recording),
        registry::attach<cmd::stop_recording>(&stop_recording),
        registry::attach<cmd::recorder_status>(&recorder_status),
    };
}

} // namespace pellix_desktop_lib::commands::recording
