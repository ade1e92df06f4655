#pragma once

// The one rule by which every recording places what it records from a source, so that the same
// sound lands at the same host time in a screen recording and in a device recording: an output's
// monitor is anchored at its first read, any other source at the server's estimate (see
// AudioTimeline for why).

#include <chrono>
#include <string_view>

#include "pellix_core/result.hpp"
#include "pellix_platform/pulse/audio_timeline.hpp"
#include "pellix_platform/pulse/connection.hpp"

namespace pellix_platform::pulse {

// The timeline for a stream that records `source` at `rate`; not found when there is no such
// source. Waits at most until `deadline` for the server's answer.
[[nodiscard]] pellix_core::Result<AudioTimeline> timeline_for_source(
    Connection& connection, std::string_view source, int rate, std::chrono::steady_clock::time_point deadline);

} // namespace pellix_platform::pulse
