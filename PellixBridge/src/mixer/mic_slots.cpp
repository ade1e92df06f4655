/*
 * Fills the three stage slots with lambdas that forward to the module's own stage functions.
 */
#include "mixer/mic_slots.hpp"

#include "mixer/mic_stages.hpp"

namespace pellix_bridge::mixer {

MicStages installed_mic_stages()
{
    MicStages stages;
    stages.remove_echo = [](const TrackFile& microphone, const TrackFile& reference, ScratchFolder& scratch) {
        return mixer::remove_echo(microphone, reference, scratch);
    };
    // The lambda leaves the noise filter at its default; a plain function pointer could not,
    // having three parameters to fill.
    stages.reduce_noise = [](const TrackFile& microphone, ScratchFolder& scratch) {
        return mixer::reduce_noise(microphone, scratch);
    };
    stages.polish_voice = [](const TrackFile& microphone, ScratchFolder& scratch) {
        return mixer::polish_voice(microphone, scratch);
    };
    return stages;
}

} // namespace pellix_bridge::mixer
