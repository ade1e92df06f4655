#pragma once

// Speech spans from microphone levels (one level in dB per 100 ms window). The noise floor is taken
// from the recording itself: the threshold is the tenth-percentile finite level plus 15 dB, at
// least -50 dB (-50 dB when no level is finite). A window at or above it, or not a number, is
// speech and covers 1,600 ms from its start; spans that overlap or touch are merged.

#include <cstdint>
#include <span>
#include <vector>

namespace pellix_render::service {

// A stretch of speech in milliseconds of recording time. Within one list spans are ascending and
// neither overlap nor touch; the last may end up to 1,600 ms after the recording.
struct VoiceSpan {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;

    friend bool operator==(const VoiceSpan&, const VoiceSpan&) = default;
};

inline constexpr std::uint32_t level_window_ms = 100;
inline constexpr std::uint32_t speech_hold_ms = 1'600;

float speech_threshold(std::span<const float> levels);

// Times are computed in 64 bits and saturate at the largest 32-bit millisecond.
std::vector<VoiceSpan> voice_spans(std::span<const float> levels);

} // namespace pellix_render::service
