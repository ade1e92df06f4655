// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/capture_windows/capture_windows.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::capture_windows {

std::array<registry::AttachedHandler, 5> attached_capture_window_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::open_capture_bar>(&open_capture_bar),
        registry::attach<cmd::close_capture_bar>(&close_capture_bar),
        registry::attach<cmd::open_area_picker>(&open_area_picker),
        registry::attach<cmd::cancel_area_selection>(&cancel_area_selection),
        registry::attach<cmd::toggle_speaker_notes>(&toggle_speaker_notes),
    };
}

} // namespace pellix_desktop_lib::commands::capture_windows
