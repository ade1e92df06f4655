/*
 * Holds the tool's command table: a name, the usage text for its arguments and the function that
 * runs it.
 */
#include "export_commands.hpp"

#include <array>

#include "frame_command.hpp"
#include "job_command.hpp"
#include "recording_command.hpp"

namespace pellix_export_tool {

std::span<const Command> commands()
{
    // Static storage keeps the array alive after the return; a span over an ordinary local array
    // would dangle.
    static constexpr std::array table{
        Command{"frame", "<job.json> <index> <screen.png> [--camera <png>] [--caption <text> --progress <p>] <out.png>",
            &run_frame},
        Command{"job", "<job.json> [--lossless]", &run_job},
        Command{"recording",
            "--into <data folder> <recording id> [--format mp4|mov|gif] [--resolution 720|1080|1440|2160|source] "
            "[--fps N] [--quality standard|high|max] [--burn-in <language>] [--caption-files]",
            &run_recording},
    };
    return table;
}

} // namespace pellix_export_tool
