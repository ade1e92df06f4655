#pragma once

// The SubRip and WebVTT texts of a caption track, each cue's text wrapped by wrap_caption_text.
// A cue text must not end its entry early in either format, so there a run of line breaks (LF,
// CR or CRLF) becomes one line feed and line breaks at the start or end are dropped; WebVTT also
// writes "&", "<" and ">" as character references, since they are markup there. The caption JSON
// file keeps every text as it is.

#include <cstdint>
#include <span>
#include <string>

#include "pellix_core/domain/transcript.hpp"

namespace pellix_transcribe::captions {

enum class TimestampStyle { SubRip, WebVtt };

// "HH:MM:SS,mmm" (SubRip) or "HH:MM:SS.mmm" (WebVTT); hours go past 24 and take a third digit from
// 100 on.
std::string caption_timestamp(std::uint32_t milliseconds, TimestampStyle style);

// Numbered entries separated by one blank line, ending in a single line feed; "" for no cues.
std::string to_srt(std::span<const pellix_core::domain::transcript::CaptionCue> cues);

// "WEBVTT\n", then a blank line and each cue's timing and text; no numbers, settings or speakers.
std::string to_vtt(std::span<const pellix_core::domain::transcript::CaptionCue> cues);

} // namespace pellix_transcribe::captions
