#pragma once

#include <cstddef>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/editor_view.hpp"
#include "pellix_export/job/edit_timeline.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::job {

struct FrameRecords {
    std::vector<JobFrame> frames;
    // Motion values that were not finite and were replaced by their neutral value.
    std::size_t replaced_values = 0;
};

// One record per output frame of a timeline `duration_ms` long at `fps` (at least one record).
FrameRecords frame_records(const EditTimeline& timeline, std::uint32_t fps,
    const pellix_core::domain::editor::PreviewPlan& samples,
    std::span<const pellix_core::domain::editor::Mask> masks);

// The masks shown at recording time `t`, fading in over the 200 ms before each mask's start and
// out over the 200 ms after its end.
std::vector<FrameMask> masks_at(std::span<const pellix_core::domain::editor::Mask> masks, std::uint32_t t);

} // namespace pellix_export::job
