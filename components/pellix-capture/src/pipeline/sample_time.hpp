#pragma once

#include <cstdint>
#include <optional>

#include "PellixBridge.h"

namespace pellix_capture::pipeline {

// The presentation time of `sample` in host nanoseconds: value × 10^9 ÷ timescale, truncated
// toward zero. None for a sample the pipeline ignores: not valid, data not ready, a presentation
// time that is not valid or whose timescale is not positive, or one outside the 64-bit range.
std::optional<std::int64_t> sample_time_ns(const pellix_sample& sample);

} // namespace pellix_capture::pipeline
