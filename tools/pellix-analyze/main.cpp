// pellix-analyze: what the back end derives from a recording's media, from a shell.
//
//   pellix-analyze audio-tracks <movie>
//   pellix-analyze mic-levels <movie>
//   pellix-analyze speech-spans <recording id> --data <data folder>
//   pellix-analyze translate <source> <target> <text>...
//   pellix-analyze captions <transcript.json> [json|srt|vtt]
//   pellix-analyze transcribe-track <movie> <track> [locale]     (locale en-US when not given)
//   pellix-analyze transcribe <recording id> --data <data folder> [--locale <locale>] [--translate <language>...]
//   pellix-analyze cutout <recording id> --data <data folder>     (writes the bundle's webcam-cutout.mov)
//   pellix-analyze editor-state <recording id> --data <data folder>
//   pellix-analyze auto-zoom <recording id> [scale] --data <data folder>  (scale 2 when not given)
//   pellix-analyze face-track <movie>
//   pellix-analyze face-points <recording id> --data <data folder>
//   pellix-analyze plan <recording id> [editor.json] --data <data folder>
//   pellix-analyze sample <recording id> <ms> --data <data folder>
//
// The data folder is one that `pellix-record --into` filled (its library and bundles). Results are
// printed as one line of JSON (a transcription as one line per event of the service), captions as
// their caption file holds them, each followed by a line feed; a failure prints its text to
// standard error and exits with 1, a bad command line exits with 2.

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analyze_commands.hpp"

namespace {

using pellix_analyze::Command;

int fail_usage(std::string_view problem)
{
    std::cerr << "pellix-analyze: " << problem << "\nusage:\n";
    for (const Command& command : pellix_analyze::commands())
        std::cerr << "  pellix-analyze " << command.name << " " << command.arguments << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return fail_usage("no command");
    for (const Command& command : pellix_analyze::commands()) {
        if (arguments[0] != command.name)
            continue;
        const auto outcome = command.run(std::span(arguments).subspan(1));
        if (!outcome)
            return fail_usage(outcome.error());
        if (!*outcome) {
            std::cerr << "pellix-analyze: " << outcome->error().display() << "\n";
            return 1;
        }
        std::cout << **outcome << "\n";
        return 0;
    }
    return fail_usage("unknown command " + arguments[0]);
}
