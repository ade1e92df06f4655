#pragma once

// The three microphone clean-up stages the mixer runs on the microphone track before its edit
// list, in this order: echo removal (against the first system track), noise reduction, voice
// mode. Each stage reads a track and writes its result as a new file in the export's scratch
// folder (named there by ScratchFolder::new_file, so the mixer removes it on every outcome).
//
// A stage gives the track that replaces its input, or an error: the mixer then keeps the input
// and adds the warning "Echo removal was skipped: ", "Noise reduction was skipped: " or "Voice
// mode was skipped: " followed by the error's message(). A stage must not throw.
//
// Files a stage writes are read back through MovieFile::open_sound: Matroska/WebM or QuickTime
// movies, CAF, WAV or W64 sound files (32-bit float PCM at 48 kHz keeps them lossless). The mixer
// decodes every track at 48 kHz stereo; a mono result is played equally on both channels.
//
// Threads: the mixer calls the stages one after another on its preparing thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "mixer/scratch_folder.hpp"
#include "pellix_core/result.hpp"

namespace pellix_bridge::mixer {

// An audio track: the audio stream at `audio_index` (among the file's audio streams) of `path`.
struct TrackFile {
    std::filesystem::path path;
    std::size_t audio_index = 0;

    friend bool operator==(const TrackFile&, const TrackFile&) = default;
};

using StageOutcome = pellix_core::Result<TrackFile>;

using EchoStage = std::function<StageOutcome(const TrackFile& microphone, const TrackFile& reference, ScratchFolder& scratch)>;
using TrackStage = std::function<StageOutcome(const TrackFile& microphone, ScratchFolder& scratch)>;

// Each default gives its input back unchanged, without a warning.
struct MicStages {
    EchoStage remove_echo = [](const TrackFile& microphone, const TrackFile&, ScratchFolder&) -> StageOutcome {
        return microphone;
    };
    TrackStage reduce_noise = [](const TrackFile& microphone, ScratchFolder&) -> StageOutcome { return microphone; };
    TrackStage polish_voice = [](const TrackFile& microphone, ScratchFolder&) -> StageOutcome { return microphone; };
};

// The stages every export runs: the one place where the module's stages are plugged in.
MicStages installed_mic_stages();

// The warning prefixes, followed by the failed stage's message.
inline constexpr std::string_view echo_skipped_prefix = "Echo removal was skipped: ";
inline constexpr std::string_view noise_skipped_prefix = "Noise reduction was skipped: ";
inline constexpr std::string_view voice_skipped_prefix = "Voice mode was skipped: ";

} // namespace pellix_bridge::mixer
