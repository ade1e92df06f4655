// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/registry/commands.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router::inline_commands {

// Each line pairs a declaration in `cmd` with the function of the same name. The declaration
// supplies the name the table looks up, so `table` must already declare all nine, or
// `CommandTable::attach` aborts.
void attach_inline_commands(CommandTable& table)
{
    namespace cmd = commands::registry::cmd;
    using commands::registry::attach;
    table.attach(attach<cmd::app_info>(&app_info));
    table.attach(attach<cmd::open_website>(&open_website));
    table.attach(attach<cmd::request_permission>(&request_permission));
    table.attach(attach<cmd::open_permission_settings>(&open_permission_settings));
    table.attach(attach<cmd::open_recordings_folder>(&open_recordings_folder));
    table.attach(attach<cmd::take_recovered_recordings>(&take_recovered_recordings));
    table.attach(attach<cmd::confirm_countdown>(&confirm_countdown));
    table.attach(attach<cmd::dismiss_call_prompt>(&dismiss_call_prompt));
    // The windows and the event emitter come from the router's services, found by type; the
    // selection comes from the page's arguments.
    table.attach(attach<cmd::submit_area_selection>(&submit_area_selection));
}

} // namespace pellix_desktop_lib::router::inline_commands
