#pragma once

// What the bindings know of one command: its name, documentation, arguments and answer.

#include <optional>
#include <string>
#include <vector>

#include "commands/registry/command_declaration.hpp"
#include "pellix_core/describe/type_collection.hpp"

namespace pellix_desktop_lib::commands::registry {

struct ArgumentDescription {
    std::string name; // as declared, in snake case
    std::string key; // the JSON key, in lower camel case
    pellix_core::describe::DataType type;
    // Null or left out means absent.
    bool optional = false;

    friend bool operator==(const ArgumentDescription&, const ArgumentDescription&) = default;
};

enum class AnswerKind { Value, Nothing, Fallible };

struct CommandDescription {
    std::string name;
    std::string docs;
    std::vector<ArgumentDescription> arguments;
    AnswerKind answer = AnswerKind::Nothing;
    // T's shape for a value, the reference to Result<T, CommandError> for a fallible command,
    // nothing for a command that answers null.
    std::optional<pellix_core::describe::DataType> result;
    Runs runs = Runs::Sync;

    friend bool operator==(const CommandDescription&, const CommandDescription&) = default;
};

std::string_view runs_name(Runs runs);
std::string_view answer_name(AnswerKind answer);

} // namespace pellix_desktop_lib::commands::registry
