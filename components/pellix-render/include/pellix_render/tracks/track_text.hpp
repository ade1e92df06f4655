#pragma once

// The text of a telemetry file ("cursor.jsonl", "keys.jsonl") and its lines.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pellix_core/result.hpp"

namespace pellix_render::tracks {

// The whole file as UTF-8 text; none when it does not exist (so nothing is cached and the next
// call looks again). Any other failure is Io with the system's text: a folder or a FIFO in its
// place is refused without waiting, and text that is not UTF-8 is Io "stream did not contain valid
// UTF-8". A last line without its line feed is what a crash mid-write leaves, possibly cut inside
// a character: when it is not UTF-8 it is left out like any other unreadable line.
[[nodiscard]] pellix_core::Result<std::optional<std::string>> read_track_file(const std::filesystem::path& path);

// Calls `each(line)` for every line of `text`, split at line feeds with one carriage return before
// a line feed dropped; a line feed at the very end makes no extra empty line.
template <class Each>
void for_each_track_line(std::string_view text, Each&& each)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        each(line);
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

} // namespace pellix_render::tracks
