#pragma once

// The application's table: every declared command, with the commands the router carries out
// itself attached. The handlers of the other commands are attached as they are built; until
// then the router leaves those names to the shell's "Command {} not found".

#include "router/command_table.hpp"

namespace pellix_desktop_lib::router {

CommandTable application_command_table();

// Attaches the application's handlers to a table that declares the application's commands,
// and perhaps more (tests declare commands of their own beside them).
void attach_application_commands(CommandTable& table);

} // namespace pellix_desktop_lib::router
