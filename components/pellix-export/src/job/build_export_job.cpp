/*
 * Puts together the whole record of one export. It checks the input, builds one EditTimeline from
 * the project's segments and derives the frames, the audio edit and the captions from it, so that
 * they agree on cuts and speeds. The project and the samples are read through pointers that must
 * be set.
 */
#include "pellix_export/job/build_export_job.hpp"

#include <string>

#include "job/audio_edit.hpp"
#include "job/frame_records.hpp"
#include "pellix_core/json/utf8.hpp"
#include "pellix_core/log/log.hpp"
#include "pellix_export/captions/retime_cues.hpp"
#include "pellix_export/job/output_geometry.hpp"

namespace pellix_export::job {

using pellix_core::CoreError;
using pellix_core::json::repair_utf8;

pellix_core::Result<ExportJob> build_export_job(const JobInputs& inputs)
{
    // Must come before output_geometry, which needs both sides above 0.
    if (inputs.source_width == 0 || inputs.source_height == 0)
        return std::unexpected(CoreError::invalid_input("the recording has no picture size"));
    const auto& project = *inputs.project;
    const EditTimeline timeline(project.segments);
    // The limit is checked before frame_records, which makes and holds one record for every output
    // frame.
    if (timeline.duration_ms() > longest_edit_ms)
        return std::unexpected(CoreError::invalid_input("the edited video is too long"));

    const OutputGeometry geometry =
        output_geometry(inputs.settings, inputs.source_width, inputs.source_height, project.style);

    ExportJob job;
    // The module reads text: a path that is not UTF-8 reaches it with the bad bytes replaced.
    job.media = repair_utf8(inputs.media_path);
    if (inputs.camera_path)
        job.webcam = repair_utf8(*inputs.camera_path);
    job.output = repair_utf8(inputs.output_path);
    job.format = inputs.settings.format;
    job.fps = geometry.fps;
    job.bitrate = geometry.bitrate;
    job.layout = geometry.layout;
    job.style = project.style;

    FrameRecords records = frame_records(timeline, geometry.fps, *inputs.samples, project.masks);
    job.frames = std::move(records.frames);
    // One warning carries the total, as a single bad motion value could otherwise be logged for
    // every frame.
    if (records.replaced_values > 0)
        pellix_core::log::warn("pellix_export::job", "export warning",
            {{"err", "motion values that are not finite were replaced by neutral ones"},
                {"count", std::to_string(records.replaced_values)}});

    job.audio = job_audio(inputs, timeline);
    // job_audio copies the music path as it stands, so it is repaired here like the other paths.
    if (job.audio && job.audio->music)
        job.audio->music->path = repair_utf8(job.audio->music->path);
    // These segments are already mended; retime_cues mends them again, which changes nothing.
    if (inputs.caption_cues)
        job.captions = captions::retime_cues(*inputs.caption_cues, timeline.segments());
    return job;
}

} // namespace pellix_export::job
