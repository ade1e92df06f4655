#include "export/caption_at.hpp"

namespace pellix_bridge::exporting {

std::optional<FrameCaption> caption_at(const job::ExportJob& job, std::size_t index)
{
    if (!job.captions)
        return std::nullopt;
    // The output time of the frame, not its recording time "t": captions were retimed onto the
    // edited timeline.
    const double t = static_cast<double>(index) * 1000.0 / static_cast<double>(job.fps);
    for (const job::JobCaption& cue : *job.captions) {
        if (!(cue.start_ms <= t && t < cue.end_ms))
            continue;
        const double length = cue.end_ms - cue.start_ms;
        return FrameCaption{cue.text, (t - cue.start_ms) / (length > 1 ? length : 1)};
    }
    return std::nullopt;
}

} // namespace pellix_bridge::exporting
