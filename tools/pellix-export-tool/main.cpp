// pellix-export-tool: the export's pieces from a shell, without a display.
//
//   pellix-export-tool frame <job.json> <index> <screen.png> [--camera <png>]
//       [--caption <text> --progress <p>] <out.png>
//   pellix-export-tool job <job.json> [--lossless]
//   pellix-export-tool recording --into <data folder> <recording id> [--format mp4|mov|gif]
//       [--resolution 720|1080|1440|2160|source] [--fps N] [--quality standard|high|max]
//       [--burn-in <language>] [--caption-files]
//
// frame prints one line of JSON: {"frame": <out.png>, "warnings": [the compositor's warnings]}.
// job runs the export through pellix_export, printing "progress <fraction>" lines to standard
// error (Ctrl+C cancels), then the reply {"path","warnings"}; --lossless writes FFV1 in a
// QuickTime file in place of the job's format, to compare an encode with what was drawn.
// recording exports one recording of the library in <data folder> through the export service, as
// the application does (into the Exports folder of the recordings folder its settings name),
// printing each event as a JSON line and then the written file; Ctrl+C cancels. A
// failure prints its text to standard error and exits with 1, a bad command line exits with 2.

#include "export_commands.hpp"

int main(int argc, char** argv)
{
    return pellix_tools::run_command_line("pellix-export-tool", pellix_export_tool::commands(), argc, argv);
}
