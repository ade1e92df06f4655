#pragma once

// The microphone's clean-up stages, which the mixer runs in its stage slots (mic_slots.hpp):
// echo removal against the system audio, noise reduction and voice mode. Each streams a track in
// one-second blocks into a new lossless file of the export's scratch folder, named
// "pellix-<role>-<UUID>.mka", and gives that file's track. Failures are the mixer's warnings.

#include <cstddef>

#include "mixer/mic_slots.hpp"
#include "mixer/noise_reducer.hpp"
#include "mixer/scratch_folder.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// Samples read by the stages at a time, the echo delay's probe of each track and the largest
// echo delay it looks for.
inline constexpr std::size_t stage_block = 48'000;
inline constexpr std::size_t echo_probe = 1'440'000;
inline constexpr std::size_t echo_max_lag = 24'000;

// The echo-free microphone, exactly as long as the microphone; a reference that ends first
// counts as silent from there. File "pellix-mic-aec-<UUID>.mka".
[[nodiscard]] StageOutcome remove_echo(const TrackFile& microphone, const TrackFile& reference, ScratchFolder& scratch);

// The track with its steady background noise removed, exactly as long and not delayed. File
// "pellix-mic-clean-<UUID>.mka".
[[nodiscard]] StageOutcome reduce_noise(const TrackFile& track, ScratchFolder& scratch, const NoiseFilter& filter = {});

// The track through voice mode. File "pellix-mic-voice-<UUID>.mka".
[[nodiscard]] StageOutcome polish_voice(const TrackFile& track, ScratchFolder& scratch);

} // namespace pellix_bridge::mixer
