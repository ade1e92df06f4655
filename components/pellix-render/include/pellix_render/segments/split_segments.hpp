#pragma once

// Cutting clip segments at the edges of time ranges (typing bursts, silences) and speeding up or
// removing what the ranges cover: sped-up typing and silence removal both build on it.

#include <cstdint>
#include <span>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"

namespace pellix_render::segments {

// Milliseconds of recording time, start <= end expected; an inverted range covers nothing.
struct TimeRange {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
};

enum class SplitMode { SpeedUp, Remove };

// Each segment (in timeline order) is cut at its own ends and at every range edge strictly inside
// it; a piece lying wholly within some range is covered. Covered pieces are dropped (Remove) or
// play at the faster of the segment's speed and `speed` (SpeedUp); the rest keep the segment's
// speed. Then, over all pieces in order, pieces shorter than 50 ms are dropped and a piece that
// starts where the previous kept one ends, at exactly the same speed, extends it.
// `speed` that is not a number leaves covered pieces at their segment's speed; any other is
// clamped into [0.25, 16] first, so the result is always a document that can be saved. A
// segment whose end is before its start gives no pieces.
std::vector<pellix_core::domain::editor::ClipSegment> split_segments(
    std::span<const pellix_core::domain::editor::ClipSegment> segments, std::span<const TimeRange> ranges,
    SplitMode mode, double speed);

} // namespace pellix_render::segments
