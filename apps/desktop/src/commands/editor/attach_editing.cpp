// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/editor/editing_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::editor {

// The size in the return type counts the entries below, so adding a command means changing it here
// and in the declaration too.
std::array<registry::AttachedHandler, 7> attached_editing_commands()
{
    namespace cmd = registry::cmd;
    // Each name appears twice: under `cmd` it is the registered command, and behind the ampersand
    // it is this namespace's handler.
    return {
        registry::attach<cmd::load_editor>(&load_editor),
        registry::attach<cmd::save_editor>(&save_editor),
        registry::attach<cmd::preview_plan>(&preview_plan),
        registry::attach<cmd::auto_zoom_regions>(&auto_zoom_regions),
        registry::attach<cmd::speed_up_typing>(&speed_up_typing),
        registry::attach<cmd::remove_silences>(&remove_silences),
        registry::attach<cmd::speech_spans>(&speech_spans),
    };
}

} // namespace pellix_desktop_lib::commands::editor
