/*
 * Makes the motion record of every output frame. For each frame number it finds the output time,
 * asks the timeline for the recording time shown there, and samples the motion, the cursor's trail
 * and the masks at that time. Values that are not finite are replaced along the way and counted,
 * so that the caller can report them.
 */
#include "job/frame_records.hpp"

#include <algorithm>
#include <cmath>

#include "pellix_export/job/build_export_job.hpp"
#include "pellix_render/motion/sample_at.hpp"

namespace pellix_export::job {
namespace {

using pellix_core::domain::editor::FrameSample;
using pellix_core::domain::editor::Mask;

constexpr double mask_fade_ms = 200;

// Puts `neutral` in place of a value that is not finite and counts it.
void keep_finite(double& value, double neutral, std::size_t& replaced)
{
    if (std::isfinite(value))
        return;
    value = neutral;
    ++replaced;
}

// One value that is not finite would make the whole job unreadable for the module.
std::size_t make_finite(FrameSample& s)
{
    std::size_t replaced = 0;
    // A zoom or scale falls back to 1, which leaves the size alone, and an opacity to 0, which
    // hides the item.
    keep_finite(s.zoom, 1, replaced);
    keep_finite(s.focus_x, 0.5, replaced);
    keep_finite(s.focus_y, 0.5, replaced);
    keep_finite(s.camera_scale, 1, replaced);
    keep_finite(s.camera_flip, 0, replaced);
    keep_finite(s.face_x, 0.5, replaced);
    keep_finite(s.face_y, 0.5, replaced);
    keep_finite(s.loupe, 1, replaced);
    keep_finite(s.loupe_x, 0.5, replaced);
    keep_finite(s.loupe_y, 0.5, replaced);
    if (s.cursor) {
        keep_finite(s.cursor->x, 0, replaced);
        keep_finite(s.cursor->y, 0, replaced);
        keep_finite(s.cursor->scale, 1, replaced);
        keep_finite(s.cursor->opacity, 0, replaced);
    }
    for (auto& ripple : s.ripples) {
        keep_finite(ripple.x, 0, replaced);
        keep_finite(ripple.y, 0, replaced);
        keep_finite(ripple.progress, 0, replaced);
    }
    if (s.keys)
        keep_finite(s.keys->opacity, 0, replaced);
    return replaced;
}

} // namespace

std::vector<FrameMask> masks_at(std::span<const Mask> masks, std::uint32_t t)
{
    std::vector<FrameMask> shown;
    // As doubles the differences below may go under 0; unsigned times would wrap for a frame
    // before the mask's start.
    const double time = t;
    for (const Mask& mask : masks) {
        const double start = mask.start_ms;
        const double end = mask.end_ms;
        if (!(start - mask_fade_ms < time && time < end + mask_fade_ms))
            continue;
        // The smaller of the fade-in and fade-out ramps wins, and the clamp cuts the stretch
        // between them to 1. For a mask from 1000 to 2000, time 900 gives 0.5, 1500 gives 3.5 and
        // so 1, and 2050 gives 0.75.
        const double opacity = std::min((time - start + mask_fade_ms) / mask_fade_ms, (end + mask_fade_ms - time) / mask_fade_ms);
        shown.push_back({mask.kind, mask.rect, std::clamp(opacity, 0.0, 1.0)});
    }
    return shown;
}

FrameRecords frame_records(const EditTimeline& timeline, std::uint32_t fps,
    const pellix_core::domain::editor::PreviewPlan& samples, std::span<const Mask> masks)
{
    // The division rounds down, so a last part shorter than a frame is dropped: 1001 ms at 30 fps
    // makes 30 frames. An empty timeline still makes one.
    const std::uint64_t count = std::max<std::uint64_t>(timeline.duration_ms() * fps / 1000, 1);
    FrameRecords out;
    out.frames.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Worked out from the frame number and not by adding a rounded step, which would drift: at
        // 30 fps the times are 0, 33, 67, 100.
        const std::uint64_t u = round_ms(static_cast<double>(i) * 1000.0 / fps);
        const std::uint32_t t = timeline.source_time_at(u);
        JobFrame& frame = out.frames.emplace_back();
        frame.motion = pellix_render::motion::sample_at(samples, t);
        out.replaced_values += make_finite(frame.motion);

        // t − 33 may lie before the recording, which the look-up takes as its start.
        FrameSample before = pellix_render::motion::sample_at(samples, static_cast<double>(t) - trail_offset_ms);
        // Only the cursor's place is used from this second sample, so just these two values are
        // made finite. Without a cursor at that time the frame has no trail.
        if (before.cursor) {
            TrailPoint trail{before.cursor->x, before.cursor->y};
            keep_finite(trail.x, 0, out.replaced_values);
            keep_finite(trail.y, 0, out.replaced_values);
            frame.trail = trail;
        }
        // Masks are matched in recording time, so their fades run faster or slower with the
        // segment's speed.
        frame.masks = masks_at(masks, t);
    }
    return out;
}

} // namespace pellix_export::job
