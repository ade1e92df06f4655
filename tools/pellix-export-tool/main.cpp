// pellix-export-tool: the export's pieces from a shell, without a display.
//
//   pellix-export-tool frame <job.json> <index> <screen.png> [--camera <png>] <out.png>
//
// A command prints what it has to say (for frame: the compositor's warnings, one a line); a
// failure prints its text to standard error and exits with 1, a bad command line exits with 2.

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export_commands.hpp"

namespace {

using pellix_export_tool::Command;

int fail_usage(std::string_view problem)
{
    std::cerr << "pellix-export-tool: " << problem << "\nusage:\n";
    for (const Command& command : pellix_export_tool::commands())
        std::cerr << "  pellix-export-tool " << command.name << " " << command.arguments << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return fail_usage("no command");
    for (const Command& command : pellix_export_tool::commands()) {
        if (arguments[0] != command.name)
            continue;
        const auto outcome = command.run(std::span(arguments).subspan(1));
        if (!outcome)
            return fail_usage(outcome.error());
        if (!*outcome) {
            std::cerr << "pellix-export-tool: " << outcome->error().display() << "\n";
            return 1;
        }
        if (!(*outcome)->empty())
            std::cout << **outcome << "\n";
        return 0;
    }
    return fail_usage("unknown command " + arguments[0]);
}
