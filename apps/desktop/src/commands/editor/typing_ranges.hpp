#pragma once

// The stretches of a recording in which the user was typing, found from the times of the key
// presses alone (presses without a shortcut text count too): a run of presses each at most
// 1,200 ms after the one before is typing when it holds at least 8 presses and lasts at least
// 2,500 ms counting 200 ms after its last press. Its stretch runs from its first press to 200 ms
// after its last. Shorter or sparser runs are skipped.

#include <cstdint>
#include <span>
#include <vector>

#include "pellix_render/segments/split_segments.hpp"

namespace pellix_desktop_lib::commands::editor {

inline constexpr std::uint32_t typing_gap_ms = 1'200;
inline constexpr std::size_t typing_min_presses = 8;
inline constexpr std::uint32_t typing_tail_ms = 200;
inline constexpr std::uint32_t typing_min_span_ms = 2'500;

// `times` ascending, as the keys track holds them; the stretches ascending. Ends saturate at the
// largest 32-bit time.
std::vector<pellix_render::segments::TimeRange> typing_ranges(std::span<const std::uint32_t> times);

} // namespace pellix_desktop_lib::commands::editor
