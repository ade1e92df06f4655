// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/library/import_video.hpp"
#include "commands/library/library_commands.hpp"
#include "commands/registry/commands.hpp"

namespace pellix_desktop_lib::commands::library {

// Pairs each library command of the registry with the function that answers it. The functions
// differ in their parameters: list_recordings takes only the state, import_video also the pool,
// the dialog and a path. The size 8 is repeated in the header's declaration, so a new command
// changes both along with the list.
std::array<registry::AttachedHandler, 8> attached_library_commands()
{
    namespace cmd = registry::cmd;
    return {
        registry::attach<cmd::list_recordings>(&list_recordings),
        registry::attach<cmd::get_recording>(&get_recording),
        registry::attach<cmd::search_recordings>(&search_recordings),
        registry::attach<cmd::rename_recording>(&rename_recording),
        registry::attach<cmd::open_recording>(&open_recording),
        registry::attach<cmd::reveal_recording>(&reveal_recording),
        registry::attach<cmd::delete_recording>(&delete_recording),
        registry::attach<cmd::import_video>(&import_video),
    };
}

} // namespace pellix_desktop_lib::commands::library
