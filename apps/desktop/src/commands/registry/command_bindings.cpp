/*
 * Builds the descriptions of synchronous commands with a common signature, gives the run and
 * answer kinds their text, and finds names listed twice. The builders that take arguments start
 * from `sync_command` with no arguments or result, append the arguments and set the result last.
 * That order decides when each type reaches the shared collection, and it matches the order in
 * `describe_declared`.
 */
#include "commands/registry/command_bindings.hpp"

#include <set>

#include <fmt/format.h>

namespace pellix_desktop_lib::commands::registry {
namespace {

using pellix_core::domain::capture::RecorderStatus;
using pellix_core::domain::recording::RecordingId;

// Fixes the run kind to Sync and the answer kind to Fallible, so the builders based on it suit
// only commands declared that way. `describe_command` checks both before it picks one.
CommandDescription sync_command(std::string_view name, std::string_view docs, std::optional<describe::DataType> result)
{
    return {std::string(name), std::string(docs), {}, AnswerKind::Fallible, std::move(result), Runs::Sync};
}

// The name is fixed, which is why `describe_command` also checks that the first argument is called
// "id" and not just its type.
ArgumentDescription id_argument(describe::TypeCollection& types)
{
    return {"id", "id", pellix_core::json::Codec<RecordingId>::describe(types), false};
}

ArgumentDescription text_argument(std::string_view name)
{
    // Callers name single-word arguments, so the key is the name.
    return {std::string(name), std::string(name), describe::DataType::primitive(describe::Primitive::String), false};
}

} // namespace

std::string_view runs_name(Runs runs)
{
    switch (runs) {
    case Runs::Sync:
        return "sync";
    case Runs::Async:
        return "async";
    case Runs::RouterAsync:
        return "async (router)";
    case Runs::Inline:
        return "inline";
    }
    // Reached only by a value that is no enumerator, such as one from a cast. With no default
    // case, compilers can warn when a new enumerator is left out above.
    return {};
}

std::string_view answer_name(AnswerKind answer)
{
    switch (answer) {
    case AnswerKind::Value:
        return "value";
    case AnswerKind::Nothing:
        return "nothing";
    case AnswerKind::Fallible:
        return "result";
    }
    return {};
}

CommandDescription recorder_command_binding(std::string_view name, std::string_view docs, describe::TypeCollection& types)
{
    return sync_command(name, docs, result_binding_ref<RecorderStatus>(types));
}

CommandDescription id_command_binding(std::string_view name, std::string_view docs, describe::TypeCollection& types)
{
    // The result stays empty until the id has been described; computing it here would put
    // CommandError into the collection before the id's type.
    CommandDescription command = sync_command(name, docs, std::nullopt);
    command.arguments.push_back(id_argument(types));
    command.result = result_binding_ref<void>(types);
    return command;
}

CommandDescription id_text_command_binding(
    std::string_view name, std::string_view text_argument_name, std::string_view docs, describe::TypeCollection& types)
{
    CommandDescription command = sync_command(name, docs, std::nullopt);
    // The order of the two pushes is the declared order of the arguments: the id, then the text.
    command.arguments.push_back(id_argument(types));
    command.arguments.push_back(text_argument(text_argument_name));
    command.result = result_binding_ref<void>(types);
    return command;
}

CommandDescription path_command_binding(
    std::string_view name, std::string_view path_argument, std::string_view docs, describe::TypeCollection& types)
{
    CommandDescription command = sync_command(name, docs, std::nullopt);
    command.arguments.push_back(text_argument(path_argument));
    command.result = result_binding_ref<void>(types);
    return command;
}

std::string duplicate_command_message(std::string_view name)
{
    return fmt::format("Command '{}' is registered multiple times. Remove the duplicate registration.", name);
}

std::optional<std::string> repeated_name(const std::vector<CommandDescription>& commands)
{
    // The set holds views into the names in `commands`, which stays unchanged while the set lives.
    // For the names a, b, a the third insert finds a present and a copy of it is returned.
    std::set<std::string_view> seen;
    for (const CommandDescription& command : commands) {
        if (!seen.insert(command.name).second)
            return command.name;
    }
    return std::nullopt;
}

pellix_core::Result<std::vector<CommandDescription>> command_bindings(describe::TypeCollection& types)
{
    // The tag object only carries the list of commands in its type; the template unpacks it and
    // describes them one by one.
    return command_bindings_of(cmd::AllCommands{}, types);
}

} // namespace pellix_desktop_lib::commands::registry
