#pragma once

// The microphone's clean-up before it enters the export's mix: echo removal against the system
// audio, noise reduction and voice mode. Each stage streams a track in one-second blocks into a
// new lossless file in the export's private folder, named "pellix-<role>-<UUID>.mka", and gives
// that file's track; the next stage, or the mix, plays it in place of the track it had. The
// mixer removes the folder with everything in it, files of failed stages included.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mixer/mono_reader.hpp"
#include "mixer/noise_reducer.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// Samples read by the stages at a time, and the echo delay's probe of each track.
inline constexpr std::size_t stage_block = 48'000;
inline constexpr std::size_t echo_probe = 1'440'000;
inline constexpr std::size_t echo_max_lag = 24'000;

// The echo-free microphone, exactly as long as the microphone; a reference that ends first
// counts as silent from there.
[[nodiscard]] pellix_core::Result<AudioTrackRef> remove_echo(
    const AudioTrackRef& microphone, const AudioTrackRef& reference, const std::filesystem::path& folder);

// The track with its steady background noise removed, as long as it was and not delayed.
[[nodiscard]] pellix_core::Result<AudioTrackRef> reduce_noise(
    const AudioTrackRef& track, const std::filesystem::path& folder, const NoiseFilter& filter = {});

// The track through voice mode.
[[nodiscard]] pellix_core::Result<AudioTrackRef> polish_voice(const AudioTrackRef& track, const std::filesystem::path& folder);

// What the export asks for the microphone.
struct MicCleanupRequest {
    bool echo_cancellation = false;
    bool reduce_noise = false;
    bool voice_mode = false;
    // The system audio track echo removal uses; without one echo removal is left out quietly.
    std::optional<AudioTrackRef> reference;
    // For tests: the noise reducer's filter.
    NoiseFilter noise_filter;
};

struct MicCleanup {
    // The track to play: the last stage that worked, else the microphone as it was.
    AudioTrackRef track;
    // "Echo removal was skipped: …", "Noise reduction was skipped: …", "Voice mode was skipped: …"
    // in the order the stages ran.
    std::vector<std::string> warnings;
    // Voice mode levels the microphone whether it worked or not.
    bool force_levelling = false;
};

// Runs the stages asked for in order: echo removal, noise reduction (asked for, or implied by
// voice mode), voice mode. A stage that fails becomes a warning and the track stays as it was.
MicCleanup clean_microphone(const AudioTrackRef& microphone, const MicCleanupRequest& request,
    const std::filesystem::path& folder);

} // namespace pellix_bridge::mixer
