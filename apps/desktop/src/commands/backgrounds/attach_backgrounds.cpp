// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/backgrounds/backgrounds_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::backgrounds {

std::array<registry::AttachedHandler, 2> attached_backgrounds_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::list_wallpapers>(&list_wallpapers),
        registry::attach<cmd::prepare_background>(&prepare_background),
    };
}

} // namespace pellix_desktop_lib::commands::backgrounds
