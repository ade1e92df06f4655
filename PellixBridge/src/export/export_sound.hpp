#pragma once

// Where a movie export's sound comes from. The movie writer pulls it as the mixer gives it
// (mixer::AudioSource: 48 kHz stereo float, interleaved, from output time 0) while it writes the
// pictures, and encodes it as AAC. A GIF has no sound.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/job/export_job.hpp"
#include "mixer/audio_source.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::exporting {

struct ExportSound {
    std::unique_ptr<mixer::AudioSource> source;
    // What the mix had to leave out, for the reply, in their order.
    std::vector<std::string> warnings;
};

// Prepares the sound of a job: none when there is nothing to hear (the movie then has no audio
// track); a failure fails the export with its text.
using SoundPreparer = std::function<pellix_core::Result<std::optional<ExportSound>>(const job::ExportJob&)>;

// The job's mix by the audio mixer, with the microphone's clean-up stages and the extras: none
// without an "audio" part or when nothing in it can be heard; the mixer's failures unchanged.
pellix_core::Result<std::optional<ExportSound>> mixed_sound(const job::ExportJob& job);

// No sound for any job: a movie with a video track only.
pellix_core::Result<std::optional<ExportSound>> no_sound(const job::ExportJob& job);

} // namespace pellix_bridge::exporting
