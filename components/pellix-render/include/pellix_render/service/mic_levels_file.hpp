#pragma once

// "mic-levels.json" in a recording bundle: the microphone levels as one compact JSON array of
// numbers in window order, each the shortest text that reads back as the same 32-bit float (a whole
// number keeps ".0"), a level that is not finite as null: [-61.2,-58.0,-120.0], or [].

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_render::service {

std::string mic_levels_text(std::span<const float> levels);

// The levels of a file's text; white space may surround the array and its elements. None when it
// is anything else: no array, an element that is no number (null included), a number beyond a
// 32-bit float, something after the array, a text cut short.
std::optional<std::vector<float>> read_mic_levels_text(std::string_view text);

} // namespace pellix_render::service
