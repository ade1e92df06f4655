#pragma once

// What an export job must hold before anything is written: a frame rate, a canvas the encoders
// take and memory allows, and at least one frame.

#include "export/job/export_job.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting {

inline constexpr std::int64_t max_fps = 120;
inline constexpr std::int64_t min_canvas_side = 16;
inline constexpr std::int64_t max_canvas_side = 16384;
inline constexpr std::int64_t max_canvas_area = 40'000'000;

// An invalid-input error naming the key and the fault ("fps: 0 is not from 1 to 120").
[[nodiscard]] pellix_core::Result<void> check_job_limits(const job::ExportJob& job);

} // namespace pellix_bridge::exporting
