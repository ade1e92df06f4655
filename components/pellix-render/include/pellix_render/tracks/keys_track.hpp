#pragma once

// The key presses as the editor reads them back from "keys.jsonl", as leniently as the cursor
// track (cursor_track.hpp): a line is an object {"t","k"} (unknown keys ignored, both required) or
// exactly [t, k]; any other line is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_render::tracks {

struct KeyPress {
    // Milliseconds of recording time.
    std::uint32_t t = 0;
    // The shortcut as shown; empty for a press recorded only for its time.
    std::string k;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

struct KeysTrack {
    // The presses with a shortcut text, sorted by `t` (equal times in file order).
    std::vector<KeyPress> presses;
    // The time of every press read, those without text included, in the same order.
    std::vector<std::uint32_t> times;

    friend bool operator==(const KeysTrack&, const KeysTrack&) = default;
};

std::optional<KeyPress> key_press_from_line(std::string_view line);

KeysTrack keys_track_from_text(std::string_view text);

} // namespace pellix_render::tracks
