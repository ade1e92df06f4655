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

// No sound for any job: until the mixer is plugged in, a movie has a video track only.
pellix_core::Result<std::optional<ExportSound>> no_sound(const job::ExportJob& job);

} // namespace pellix_bridge::exporting
