#pragma once

// The burned-in caption of an output frame, looked up on the output timeline.

#include <cstddef>
#include <optional>
#include <string_view>

#include "export/job/export_job.hpp"

namespace pellix_bridge::exporting {

struct FrameCaption {
    // Borrowed from the job.
    std::string_view text;
    // How far through its cue the frame is: (t - start) / the cue's length, a length of 1 ms or
    // less counting as 1.
    double progress = 0;
};

// The first cue in list order with start <= t < end, t = index × 1000 / fps ms; none without
// captions or when no cue covers t. `job.fps` must be positive.
std::optional<FrameCaption> caption_at(const job::ExportJob& job, std::size_t index);

} // namespace pellix_bridge::exporting
