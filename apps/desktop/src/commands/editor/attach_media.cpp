// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "bridge/event_emitter.hpp"
#include "commands/editor/media_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::editor {

std::array<registry::AttachedHandler, 3> attached_media_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::choose_music>(&choose_music),
        registry::attach<cmd::cursor_sprites>(&cursor_sprites),
        registry::attach<cmd::prepare_camera_cutout>(&prepare_camera_cutout),
    };
}

} // namespace pellix_desktop_lib::commands::editor
