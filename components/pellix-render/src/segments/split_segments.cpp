/*
 * Cuts clip segments at the edges of time ranges, then removes the pieces inside a range or speeds
 * them up. Each segment is split at the edges within it, each piece is tested against the ranges,
 * and the survivors pass through one tidy step that builds the result in order.
 */
#include "pellix_render/segments/split_segments.hpp"

#include <algorithm>
#include <cmath>

#include "pellix_render/timeline/milliseconds.hpp"

namespace pellix_render::segments {
namespace {

using pellix_core::domain::editor::ClipSegment;

constexpr std::uint32_t shortest_piece_ms = 50;

// One range must hold the whole piece. That suffices because pieces are cut at every range edge,
// so none lies partly in a range.
bool covered(std::uint32_t start, std::uint32_t end, std::span<const TimeRange> ranges)
{
    return std::ranges::any_of(
        ranges, [&](const TimeRange& range) { return range.start_ms <= start && end <= range.end_ms; });
}

std::vector<std::uint32_t> cut_points(const ClipSegment& segment, std::span<const TimeRange> ranges)
{
    std::vector<std::uint32_t> points{segment.start_ms, segment.end_ms};
    // Strict at both ends: an edge on the segment's own boundary cuts nothing.
    const auto inside = [&segment](std::uint32_t edge) { return segment.start_ms < edge && edge < segment.end_ms; };
    for (const TimeRange& range : ranges) {
        if (inside(range.start_ms))
            points.push_back(range.start_ms);
        if (inside(range.end_ms))
            points.push_back(range.end_ms);
    }
    std::ranges::sort(points);
    // Ranges can share edges, and a repeated point would make an empty piece. A segment of no
    // length shrinks to one point and gives no pieces.
    const auto repeats = std::ranges::unique(points);
    points.erase(repeats.begin(), repeats.end());
    return points;
}

// Drops short pieces and joins touching ones of the same speed.
void tidy_into(std::vector<ClipSegment>& kept, const ClipSegment& piece)
{
    if (piece.end_ms < timeline::wide_ms(piece.start_ms, shortest_piece_ms))
        return;
    // A dropped piece leaves a gap in time, so its neighbours are not joined across it.
    if (!kept.empty() && kept.back().end_ms == piece.start_ms && kept.back().speed == piece.speed) {
        kept.back().end_ms = piece.end_ms;
        return;
    }
    kept.push_back(piece);
}

} // namespace

std::vector<ClipSegment> split_segments(
    std::span<const ClipSegment> segments, std::span<const TimeRange> ranges, SplitMode mode, double speed)
{
    // A speed of NaN means covered pieces keep their segment's speed.
    const bool keep_speed = std::isnan(speed);
    const double faster = keep_speed ? 1 : std::clamp(speed, 0.25, 16.0);
    std::vector<ClipSegment> kept;
    for (const ClipSegment& segment : segments) {
        // Sorting the points would turn a reversed segment into a valid forward piece, so it is
        // skipped first.
        if (segment.end_ms < segment.start_ms)
            continue;
        const std::vector<std::uint32_t> points = cut_points(segment, ranges);
        for (std::size_t index = 0; index + 1 < points.size(); ++index) {
            ClipSegment piece{points[index], points[index + 1], segment.speed};
            if (covered(piece.start_ms, piece.end_ms, ranges)) {
                if (mode == SplitMode::Remove)
                    continue;
                // The larger speed wins, so a segment at 2 asked for 1.5 stays at 2.
                if (!keep_speed)
                    piece.speed = std::fmax(segment.speed, faster);
            }
            tidy_into(kept, piece);
        }
    }
    return kept;
}

} // namespace pellix_render::segments
