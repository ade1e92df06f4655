#pragma once

// The silences that silence removal cuts out, from the speech spans of the microphone: before
// each span the stretch since the previous span's end (or the start) up to 300 ms before the
// speech, which keeps a short lead-in, and after the last span the rest of the recording. No
// spans at all give no gaps, not even the whole recording: a silent or missing microphone
// removes nothing. Gaps are clamped to the recording and kept only when at least
// max(`min_ms`, 500) long.

#include <cstdint>
#include <span>
#include <vector>

#include "pellix_render/segments/split_segments.hpp"
#include "pellix_render/service/voice_spans.hpp"

namespace pellix_desktop_lib::commands::editor {

inline constexpr std::uint32_t speech_lead_in_ms = 300;
inline constexpr std::uint32_t shortest_silence_ms = 500;

std::vector<pellix_render::segments::TimeRange> silence_gaps(
    std::span<const pellix_render::service::VoiceSpan> spans, std::uint32_t duration_ms, std::uint32_t min_ms);

} // namespace pellix_desktop_lib::commands::editor
