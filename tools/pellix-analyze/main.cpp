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

#include "analyze_commands.hpp"

int main(int argc, char** argv)
{
    return pellix_tools::run_command_line("pellix-analyze", pellix_analyze::commands(), argc, argv);
}
