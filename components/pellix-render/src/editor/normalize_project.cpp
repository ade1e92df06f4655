/*
 * Brings a stored editor project into the ranges and order the rest of the program works with,
 * given the recording's length. Segments are cut, filtered, sorted and merged into a list that is
 * never empty; zoom regions and masks lose empty entries and are cut at the recording's end; style
 * and volume numbers are clamped. Nothing is refused: an unusable value is replaced or dropped, so
 * the call cannot report an error.
 */
#include "pellix_render/editor/normalize_project.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pellix_render/timeline/milliseconds.hpp"

namespace pellix_render::editor {
namespace {

namespace domain = pellix_core::domain::editor;

constexpr std::uint32_t shortest_segment_ms = 50;

// The NaN test comes first because std::clamp compares with `<`, which is false for NaN, and would
// hand it back unchanged. Infinities need no such test and end at the nearer bound.
double clamp_to(double value, double low, double high)
{
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

// Unlike clamp_to, anything not finite becomes normal speed, so an infinite speed gives 1 and not
// 16.
double segment_speed(double speed)
{
    if (!std::isfinite(speed))
        return 1;
    return std::clamp(speed, 0.25, 16.0);
}

std::vector<domain::ClipSegment> normalized_segments(
    const std::vector<domain::ClipSegment>& segments, std::uint32_t duration_ms)
{
    std::vector<domain::ClipSegment> kept;
    for (const domain::ClipSegment& segment : segments) {
        const std::uint32_t start = std::min(segment.start_ms, duration_ms);
        const std::uint32_t end = std::min(segment.end_ms, duration_ms);
        // Drops inverted segments as well as short ones, after both ends are cut to the recording.
        // With a duration of 10,000, a segment 9,970 to 12,000 becomes 9,970 to 10,000 and goes,
        // being 30 ms long. The 64-bit sum keeps a start near the 32-bit limit from wrapping and
        // passing.
        if (end < timeline::wide_ms(start, shortest_segment_ms))
            continue;
        kept.push_back({start, end, segment_speed(segment.speed)});
    }
    std::ranges::stable_sort(kept, {}, &domain::ClipSegment::start_ms);

    std::vector<domain::ClipSegment> merged;
    for (const domain::ClipSegment& segment : kept) {
        // Sorting first means only the last merged segment can overlap the next. The earlier one's
        // speed wins: 0 to 5,000 at speed 1 and 4,000 to 8,000 at speed 2 become 0 to 8,000 at
        // speed 1. Segments that merely touch stay apart and keep their own speeds.
        if (!merged.empty() && segment.start_ms < merged.back().end_ms) {
            merged.back().end_ms = std::max(merged.back().end_ms, segment.end_ms);
            continue;
        }
        merged.push_back(segment);
    }
    if (merged.empty())
        merged.push_back({0, duration_ms, 1});
    return merged;
}

template <class Timed>
void drop_empty(std::vector<Timed>& items)
{
    std::erase_if(items, [](const Timed& item) { return item.end_ms <= item.start_ms; });
}

void normalize_regions(domain::ZoomSettings& zoom, std::uint32_t duration_ms)
{
    // Runs before the ends are cut, so a region lying wholly past the recording stays, with its
    // end before its start: 12,000 to 15,000 in a 10,000 ms recording becomes 12,000 to 10,000.
    // Such a region matches no frame time in plan_motion.
    drop_empty(zoom.regions);
    for (domain::ZoomRegion& region : zoom.regions) {
        region.end_ms = std::min(region.end_ms, duration_ms);
        region.scale = clamp_to(region.scale, 1, 5);
    }
    // plan_motion takes the first region that covers a frame, so where two overlap the earlier
    // start wins, and equal starts go by document order.
    std::ranges::stable_sort(zoom.regions, {}, &domain::ZoomRegion::start_ms);
}

void normalize_masks(std::vector<domain::Mask>& masks, std::uint32_t duration_ms)
{
    drop_empty(masks);
    for (domain::Mask& mask : masks) {
        mask.end_ms = std::min(mask.end_ms, duration_ms);
        mask.rect = mask.rect.clamped();
    }
}

void normalize_style(domain::Style& style)
{
    style.padding = clamp_to(style.padding, 0, 0.3);
    style.corner_radius = clamp_to(style.corner_radius, 0, 0.1);
    style.shadow = clamp_to(style.shadow, 0, 1);
    style.crop = style.crop.clamped();
    style.cursor.size = clamp_to(style.cursor.size, 0.5, 4);
    style.cursor.smoothing = clamp_to(style.cursor.smoothing, 0, 1);
    style.camera.size = clamp_to(style.camera.size, 0.08, 0.5);
    style.keys.size = clamp_to(style.keys.size, 0.5, 2.5);
}

} // namespace

domain::EditorProject normalize_project(domain::EditorProject project, std::uint32_t duration_ms)
{
    project.version = 1;
    project.segments = normalized_segments(project.segments, duration_ms);
    normalize_regions(project.zoom, duration_ms);
    normalize_masks(project.masks, duration_ms);
    normalize_style(project.style);
    project.audio.system_volume = clamp_to(project.audio.system_volume, 0, 2);
    project.audio.mic_volume = clamp_to(project.audio.mic_volume, 0, 2);
    return project;
}

} // namespace pellix_render::editor
