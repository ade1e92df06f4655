/*
 * Moves caption cues from recording time to output time. pieces_of clips every cue to each kept
 * segment and scales it by the segment's speed; retime_cues sorts these pieces by start and joins
 * touching ones of equal text, so that a cue running over a split with nothing cut out stays one
 * cue.
 */
#include "pellix_export/captions/retime_cues.hpp"

#include <algorithm>
#include <cmath>

#include "pellix_export/job/edit_timeline.hpp"
#include "pellix_transcribe/captions/caption_wrap.hpp"

namespace pellix_export::captions {

using job::RetimedCue;
using pellix_core::domain::editor::ClipSegment;
using pellix_core::domain::transcript::CaptionCue;

namespace {

// Pieces of one cue meet again when the gap between them is below this.
constexpr double join_gap_ms = 1.0;

std::vector<RetimedCue> pieces_of(std::span<const CaptionCue> cues, std::span<const ClipSegment> segments)
{
    std::vector<RetimedCue> pieces;
    double a = 0;
    for (const ClipSegment& g : segments) {
        const double g_start = g.start_ms;
        for (const CaptionCue& c : cues) {
            // A cue at 2000 to 4000 in a segment 1000 to 3000 at speed 2, with `a` at 500, is
            // clipped to 2000 to 3000 and lands at 1000 to 1500. A cue outside the segment gives
            // lo >= hi and no piece.
            const double lo = std::max<double>(c.start_ms, g_start);
            const double hi = std::min<double>(c.end_ms, g.end_ms);
            if (lo < hi)
                pieces.push_back({a + (lo - g_start) / g.speed, a + (hi - g_start) / g.speed,
                    pellix_transcribe::captions::wrap_caption_text(c.text)});
        }
        a += (g.end_ms - g_start) / g.speed;
    }
    return pieces;
}

} // namespace

std::vector<RetimedCue> retime_cues(std::span<const CaptionCue> cues, std::span<const ClipSegment> segments)
{
    const std::vector<ClipSegment> kept = job::kept_segments(segments);
    std::vector<RetimedCue> pieces = pieces_of(cues, kept);
    // The stable sort leaves pieces with the same start in segment order, then cue order.
    std::stable_sort(pieces.begin(), pieces.end(), [](const RetimedCue& x, const RetimedCue& y) {
        return std::strong_order(x.start_ms, y.start_ms) < 0;
    });

    std::vector<RetimedCue> merged;
    merged.reserve(pieces.size());
    for (RetimedCue& piece : pieces) {
        if (!merged.empty()) {
            RetimedCue& previous = merged.back();
            // Only the piece just before is compared, so a piece of other text sorted in between
            // keeps two halves apart.
            if (previous.text == piece.text && std::abs(piece.start_ms - previous.end_ms) < join_gap_ms) {
                previous.end_ms = piece.end_ms;
                continue;
            }
        }
        merged.push_back(std::move(piece));
    }
    return merged;
}

} // namespace pellix_export::captions
