// pellix-analyze: runs one analysis of the media module from a shell, through the same client
// the application uses, so that its answers can be checked by hand.
//
//   pellix-analyze translate <source> <target> <text>...
//
// Each subcommand lives in a file of its own and answers the process's exit code.

#include <array>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "translate_command.hpp"

namespace {

using Command = int (*)(std::span<const std::string_view> arguments);

struct Subcommand {
    std::string_view name;
    std::string_view usage;
    Command run;
};

constexpr std::array subcommands{
    Subcommand{"translate", pellix_analyze::translate_usage, &pellix_analyze::translate_command},
};

int fail_usage()
{
    std::cerr << "usage:";
    for (const Subcommand& subcommand : subcommands)
        std::cerr << " " << subcommand.usage << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return fail_usage();
    for (const Subcommand& subcommand : subcommands) {
        if (subcommand.name == arguments.front())
            return subcommand.run(std::span(arguments).subspan(1));
    }
    return fail_usage();
}
