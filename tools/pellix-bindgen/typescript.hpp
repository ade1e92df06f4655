#pragma once

// The web interface's typed bindings, as one TypeScript module: a type per description, a
// `commands` object with one function per command, in registration order, and an `events`
// object with a typed listener per typed event, beside a plain `listen` for the others.
//
// A command's function sends its arguments under their JSON keys and resolves with what the
// command answers; a fallible command's with `Result<T, CommandError>`. A rejection carrying a
// plain string (the arguments could not be read) is thrown as `InvalidArguments`, never taken
// for a CommandError.

#include <string>
#include <vector>

#include "commands/registry/command_description.hpp"
#include "events/ui_event_description.hpp"
#include "pellix_core/describe/type_collection.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bindgen {

// Fails on a description the module cannot express (two types of one name, a choice with data
// but no tag).
pellix_core::Result<std::string> typescript_bindings(const pellix_core::describe::TypeCollection& types,
    const std::vector<pellix_desktop_lib::commands::registry::CommandDescription>& commands,
    const std::vector<pellix_desktop_lib::events::UiEventDescription>& events);

} // namespace pellix_bindgen
