#pragma once

// Caption cues made from a transcript's timed words: short lines that close at a pause, after six
// seconds, at 84 characters, or at a sentence end once the line is long enough. A cue never joins
// words of two segments. Lengths are counted in Unicode scalar values.

#include <span>
#include <vector>

#include "pellix_core/domain/transcript.hpp"

namespace pellix_transcribe::captions {

// Every segment's cues, sorted by start then end; equal cues keep segment and word order. A
// segment without words is one cue of its own text, ending 1 ms after its start when its end is
// not later (saturating at the last millisecond).
std::vector<pellix_core::domain::transcript::CaptionCue> build_caption_cues(
    std::span<const pellix_core::domain::transcript::TranscriptSegment> segments);

// One cue of a run of words: texts joined by blanks, except before a word that begins with
// ! , . ; ? : or an apostrophe, and before anything while the text is still empty; an empty word
// after some text still gets its blank. The cue ends at the last
// word's end, or 1 ms after the first word's start when that end is not later. An empty run gives
// an empty cue from 0 to 1 ms.
pellix_core::domain::transcript::CaptionCue join_caption_words(
    std::span<const pellix_core::domain::transcript::TranscriptWord> words,
    pellix_core::domain::transcript::Speaker speaker);

} // namespace pellix_transcribe::captions
