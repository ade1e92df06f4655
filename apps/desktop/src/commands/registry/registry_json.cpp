/*
 * Builds the registry's JSON tree from the inside out: registry_node asks command_node for each
 * command, which asks argument_node for each argument, while type shapes go through the describe
 * module's to_node. No state is kept between calls, and commands and arguments stay in the order
 * they are given.
 */
#include "commands/registry/registry_json.hpp"

#include "pellix_core/describe/describe_json.hpp"

namespace pellix_desktop_lib::commands::registry {
namespace {

using pellix_core::json::Node;

// Both spellings are written: an argument declared `window_id` has that as name and `windowId` as
// key.
Node argument_node(const ArgumentDescription& argument)
{
    return Node(Node::Object{
        {"name", Node(argument.name)},
        {"key", Node(argument.key)},
        {"type", pellix_core::describe::to_node(argument.type)},
        {"optional", Node(argument.optional)},
    });
}

Node command_node(const CommandDescription& command)
{
    Node::Array arguments;
    for (const ArgumentDescription& argument : command.arguments)
        arguments.push_back(argument_node(argument));
    // A missing result is written as an empty Node, so the "result" key is present for every
    // command.
    return Node(Node::Object{
        {"name", Node(command.name)},
        {"runs", Node(runs_name(command.runs))},
        {"docs", Node(command.docs)},
        {"arguments", Node(std::move(arguments))},
        {"answer", Node(answer_name(command.answer))},
        {"result", command.result ? pellix_core::describe::to_node(*command.result) : Node()},
    });
}

} // namespace

Node registry_node(const pellix_core::describe::TypeCollection& types, const std::vector<CommandDescription>& commands)
{
    Node::Array listed;
    for (const CommandDescription& command : commands)
        listed.push_back(command_node(command));
    return Node(Node::Object{{"types", pellix_core::describe::to_node(types)}, {"commands", Node(std::move(listed))}});
}

} // namespace pellix_desktop_lib::commands::registry
