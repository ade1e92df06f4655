/*
 * Assembles the application's command table in two steps: the declared command list gives every
 * name a slot, then batches of handlers fill those slots. Each handler carries the name it belongs
 * to, so the table finds its slot without the batch knowing any position. The second step also
 * works on a table made elsewhere, as long as that table declares these commands.
 */
#include "router/application_commands.hpp"

#include "commands/backgrounds/backgrounds_commands.hpp"
#include "commands/calls/call_commands.hpp"
#include "commands/capture_windows/capture_windows.hpp"
#include "commands/editor/editing_commands.hpp"
#include "commands/editor/media_commands.hpp"
#include "commands/export_commands/export_commands.hpp"
#include "commands/library/library_commands.hpp"
#include "commands/recording/recording_control.hpp"
#include "commands/recording/target_commands.hpp"
#include "commands/registry/commands.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/transcripts/transcript_commands.hpp"
#include "commands/updates/update_commands.hpp"
#include "router/inline/inline_commands.hpp"

namespace pellix_desktop_lib::router {
namespace {

// Each command folder hands over its handlers as one batch.
void attach(CommandTable& table, auto handlers)
{
    // The batch is a by-value parameter, so its handlers can be moved out instead of copied.
    for (auto& handler : handlers)
        table.attach(std::move(handler));
}

} // namespace

CommandTable application_command_table()
{
    // Declares before attaching: `CommandTable::attach` stops the process for a name that has no
    // slot.
    CommandTable table = CommandTable::of(commands::registry::cmd::AllCommands{});
    attach_application_commands(table);
    return table;
}

void attach_application_commands(CommandTable& table)
{
    // Runs first, so a later batch naming one of these commands would replace its handler without
    // any message.
    inline_commands::attach_inline_commands(table);
    attach(table, commands::system::attached_system_commands());
    attach(table, commands::updates::attached_update_commands());
    attach(table, commands::library::attached_library_commands());
    attach(table, commands::recording::attached_recording_control_commands());
    attach(table, commands::capture_windows::attached_capture_window_commands());
    attach(table, commands::export_commands::attached_export_commands());
    attach(table, commands::recording::attached_target_commands());
    attach(table, commands::calls::attached_call_commands());
    attach(table, commands::editor::attached_editing_commands());
    attach(table, commands::editor::attached_media_commands());
    attach(table, commands::backgrounds::attached_backgrounds_commands());
    attach(table, commands::transcripts::attached_transcript_commands());
}

} // namespace pellix_desktop_lib::router
