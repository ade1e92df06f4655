#pragma once

// Captions moved onto the edited timeline: each cue clipped to every kept segment it touches and
// mapped to output time, the pieces sorted by start, and the pieces of one cue that a cut split
// joined again where they meet. Segments are taken as the rest of the export takes them
// (edit_timeline.hpp).

#include <span>
#include <vector>

#include "pellix_core/domain/editor_project.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::captions {

// Texts come back wrapped onto two lines when long (wrap_caption_text). Possibly empty.
std::vector<job::RetimedCue> retime_cues(std::span<const pellix_core::domain::transcript::CaptionCue> cues,
    std::span<const pellix_core::domain::editor::ClipSegment> segments);

} // namespace pellix_export::captions
