#pragma once

#include <optional>

#include "pellix_export/job/build_export_job.hpp"
#include "pellix_export/job/edit_timeline.hpp"
#include "pellix_export/job/export_job.hpp"

namespace pellix_export::job {

// The audio of the job: none for GIF, and none when there are no audio tracks, no click sounds
// and no music.
std::optional<JobAudio> job_audio(const JobInputs& inputs, const EditTimeline& timeline);

} // namespace pellix_export::job
