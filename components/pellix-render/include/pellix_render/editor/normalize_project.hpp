#pragma once

// Bringing an editor document into range for a recording of a given length. A pure function: it
// reads no file, touches no cache and cannot fail; whatever a stored document holds, the result
// can be shown, previewed and saved.

#include <cstdint>

#include "pellix_core/domain/editor_project.hpp"

namespace pellix_render::editor {

// In order:
//  - `version` becomes 1;
//  - segments: start and end capped at the duration; those shorter than 50 ms dropped; speed into
//    [0.25, 16], one that is not finite 1; sorted by start (stable); a segment starting before the
//    previous one's end is folded into it (the end the later of the two, the speed the earlier
//    segment's), touching segments stay apart; none left gives one segment over the whole
//    recording at speed 1;
//  - zoom regions: those whose stored end is not after their start dropped; end capped at the
//    duration, scale into [1, 5]; sorted by start (stable). The start is kept, so a region that
//    starts after the recording's end comes out with its end before its start: whatever reads
//    regions treats end <= start as empty;
//  - masks: dropped and capped as regions, the same holds for their ends; the rectangle clamped
//    (Crop::clamped); their order kept;
//  - style: padding [0, 0.3], corner radius [0, 0.1], shadow [0, 1], crop clamped, cursor size
//    [0.5, 4] and smoothing [0, 1], camera size [0.08, 0.5], keys size [0.5, 2.5];
//  - audio: system and microphone volumes [0, 2].
// Everything else passes unchanged (shadow angle, background, music and the rest). A clamped
// value that is not a number (only code can make one; JSON cannot) takes the range's low end.
pellix_core::domain::editor::EditorProject normalize_project(
    pellix_core::domain::editor::EditorProject project, std::uint32_t duration_ms);

} // namespace pellix_render::editor
