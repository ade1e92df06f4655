#include "export/export_sound.hpp"

#include "mixer/audio_mixer.hpp"

namespace pellix_bridge::exporting {

pellix_core::Result<std::optional<ExportSound>> mixed_sound(const job::ExportJob& job)
{
    std::optional<mixer::AudioMixer> mixer = PELLIX_TRY(mixer::AudioMixer::prepare(job));
    // An edit with no kept time has nothing to play: an audio track without a packet would only
    // trouble players.
    if (!mixer || mixer->frames() == 0)
        return std::optional<ExportSound>{};
    std::vector<std::string> warnings = mixer->warnings();
    return ExportSound{std::make_unique<mixer::AudioMixer>(std::move(*mixer)), std::move(warnings)};
}

pellix_core::Result<std::optional<ExportSound>> no_sound(const job::ExportJob&)
{
    return std::optional<ExportSound>{};
}

} // namespace pellix_bridge::exporting
