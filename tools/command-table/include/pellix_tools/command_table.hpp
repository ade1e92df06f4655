#pragma once

// The command line of the developer tools: a table of commands, the first argument naming one.
// A command prints what it answers and a line feed, a failure prints its text to
// standard error and exits with 1, a bad command line prints the usage and exits with 2.

#include <expected>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/result.hpp"

namespace pellix_tools {

// What a command printed, or the failure it reports; the outer error is a bad command line.
using CommandOutcome = std::expected<pellix_core::Result<std::string>, std::string>;

struct Command {
    std::string_view name;
    std::string_view arguments;
    CommandOutcome (*run)(std::span<const std::string> arguments);
};

inline int fail_usage(std::string_view program, std::span<const Command> commands, std::string_view problem)
{
    std::cerr << program << ": " << problem << "\nusage:\n";
    for (const Command& command : commands)
        std::cerr << "  " << program << " " << command.name << " " << command.arguments << "\n";
    return 2;
}

// The exit code of the command `argv` names.
inline int run_command_line(std::string_view program, std::span<const Command> commands, int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return fail_usage(program, commands, "no command");
    for (const Command& command : commands) {
        if (arguments[0] != command.name)
            continue;
        const auto outcome = command.run(std::span(arguments).subspan(1));
        if (!outcome)
            return fail_usage(program, commands, outcome.error());
        if (!*outcome) {
            std::cerr << program << ": " << outcome->error().display() << "\n";
            return 1;
        }
        std::cout << **outcome << "\n";
        return 0;
    }
    return fail_usage(program, commands, "unknown command " + arguments[0]);
}

} // namespace pellix_tools
