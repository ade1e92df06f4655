#pragma once

// The host clock: the one time base of a recording. Capture samples, pauses, the stop time and
// telemetry all read CLOCK_MONOTONIC, in this process and in the native module alike, so their
// times agree with the movie's.

#include <cstdint>
#include <optional>

#include "PellixBridge.h"

namespace pellix_core::time {

// Now, in nanoseconds of CLOCK_MONOTONIC; 0 when the clock cannot be read.
std::int64_t host_time_ns();

// value × 1,000,000,000 ÷ timescale, computed in 128 bits and truncated toward zero; a quotient
// outside 64 bits saturates. None unless the time has its valid flag (bit 0) and a positive
// timescale.
std::optional<std::int64_t> media_time_ns(const pellix_time& time);

// A valid pellix_time of `nanoseconds` at timescale 1e9.
pellix_time time_of_ns(std::int64_t nanoseconds);

} // namespace pellix_core::time
