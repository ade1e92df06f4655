// pellix-core-tool: reads a named domain type from standard input and prints it back, or prints
// a type's description, so that the JSON forms can be checked from a shell.
//
//   pellix-core-tool read <Type> [--text | --value] [--compact | --pretty | --to-value]
//   pellix-core-tool describe <Type>
//   pellix-core-tool types
//
// `--text` (the default) reads as files and replies are read; `--value` as command arguments are.
// A read error prints the error's display text and exits with 1.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

#include "pellix_core/describe/describe_json.hpp"
#include "pellix_core/json/writer.hpp"
#include "types.hpp"

namespace {

using namespace pellix_core_tool;

constexpr std::string_view usage =
    "usage: pellix-core-tool read <Type> [--text | --value] [--compact | --pretty | --to-value]\n"
    "       pellix-core-tool describe <Type>\n"
    "       pellix-core-tool types\n";

int fail_usage(std::string_view problem)
{
    std::cerr << "pellix-core-tool: " << problem << "\n" << usage;
    return 2;
}

const ToolType* find_type(std::string_view name)
{
    auto found = tool_types().find(name);
    return found == tool_types().end() ? nullptr : &found->second;
}

int read_command(const ToolType& type, std::span<char*> options)
{
    ReadMode mode = ReadMode::Text;
    Output output = Output::Compact;
    for (std::string_view option : options) {
        if (option == "--text")
            mode = ReadMode::Text;
        else if (option == "--value")
            mode = ReadMode::Value;
        else if (option == "--compact")
            output = Output::Compact;
        else if (option == "--pretty")
            output = Output::Pretty;
        else if (option == "--to-value")
            output = Output::SortedValue;
        else
            return fail_usage("unknown option " + std::string(option));
    }
    std::string input(std::istreambuf_iterator<char>(std::cin), {});
    auto text = type.round_trip(input, mode, output);
    if (!text) {
        std::cout << text.error().display() << "\n";
        return 1;
    }
    std::cout << *text << "\n";
    return 0;
}

int describe_command(const ToolType& type)
{
    pellix_core::describe::TypeCollection types;
    type.describe(types);
    auto text = pellix_core::json::to_text(pellix_core::describe::to_node(types), pellix_core::json::Layout::Pretty);
    if (!text) {
        std::cout << pellix_core::CoreError(text.error()).display() << "\n";
        return 1;
    }
    std::cout << *text << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::span<char*> arguments(argv + 1, argc - 1);
    if (arguments.empty())
        return fail_usage("no command");
    std::string_view command = arguments[0];
    if (command == "types") {
        for (const auto& [name, type] : tool_types())
            std::cout << name << "\n";
        return 0;
    }
    if (command != "read" && command != "describe")
        return fail_usage("unknown command " + std::string(command));
    if (arguments.size() < 2)
        return fail_usage("no type named");
    const ToolType* type = find_type(arguments[1]);
    if (!type)
        return fail_usage("unknown type " + std::string(arguments[1]) + " (see pellix-core-tool types)");
    if (command == "describe")
        return arguments.size() == 2 ? describe_command(*type) : fail_usage("describe takes no options");
    return read_command(*type, arguments.subspan(2));
}
