// pellix-export-tool: the export's pieces from a shell, without a display.
//
//   pellix-export-tool frame <job.json> <index> <screen.png> [--camera <png>] [--caption <text> --progress <p>] <out.png>
//
// frame prints one line of JSON: {"frame": <out.png>, "warnings": [the compositor's warnings]}; a
// failure prints its text to standard error and exits with 1, a bad command line exits with 2.

#include "export_commands.hpp"

int main(int argc, char** argv)
{
    return pellix_tools::run_command_line("pellix-export-tool", pellix_export_tool::commands(), argc, argv);
}
