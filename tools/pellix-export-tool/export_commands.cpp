#include "export_commands.hpp"

#include <array>

#include "frame_command.hpp"
#include "job_command.hpp"

namespace pellix_export_tool {

std::span<const Command> commands()
{
    static constexpr std::array table{
        Command{"frame", "<job.json> <index> <screen.png> [--camera <png>] [--caption <text> --progress <p>] <out.png>",
            &run_frame},
        Command{"job", "<job.json> [--lossless]", &run_job},
    };
    return table;
}

} // namespace pellix_export_tool
