#pragma once

// The export's sound: every recorded track of the movie on the edited timeline, at its volume
// (and levelled when asked), the microphone through its clean-up stages, and the extras (clicks
// and music), summed into one AudioSource. A sum beyond ±1 is held at ±1 rather than wrapping or
// distorting in the encoder; samples within ±1 are untouched.
//
// Preparation, in order: the scratch folders of exports that died are swept and this export's
// own is made; the movie's audio tracks are listed; the extras are prepared (a music failure is
// a warning); each track j takes its kind from trackKinds (tracks beyond it are "system") and the
// volume of that kind, and one at volume 0 or less is left out without a word; the microphone
// passes echo removal (when asked and a system track exists to cancel against), noise reduction
// (reduceNoise or voiceMode) and voice mode, each failure a warning that keeps the track as it
// was, voice mode forcing levelling; levelling measures the track (a failure ends preparation as
// "loudness (<kind>): <cause>"); the track's gain is volume × level gain as a 32-bit float.
// With no track left and no extras there is no sound: none.
//
// The mixer owns the scratch folder: the stages' files go with it, whatever the outcome.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mixer/audio_source.hpp"
#include "mixer/click_sound.hpp"
#include "mixer/extras_source.hpp"
#include "mixer/mic_slots.hpp"
#include "mixer/scratch_folder.hpp"
#include "mixer/track_timeline.hpp"

namespace pellix_bridge::exporting::job {
struct ExportJob;
}

namespace pellix_bridge::mixer {

// The audio part of an export job.
struct MixRequest {
    std::filesystem::path media;
    std::vector<MixSegment> segments;
    std::vector<std::string> track_kinds;
    double system_volume = 1;
    double mic_volume = 1;
    bool normalize = false;
    bool reduce_noise = false;
    bool echo_cancellation = false;
    bool voice_mode = false;
    ExtrasRequest extras;
};

struct MixerSetup {
    MicStages stages = installed_mic_stages();
    // The click's noise; none draws it from the kernel's random source.
    std::optional<RandomSource> random;
    // Where the scratch folder is made and old ones are swept.
    std::filesystem::path temporary_folder = mixer::temporary_folder();
};

// What the mixer takes of a job: none without its audio part; absent options are off.
std::optional<MixRequest> mix_request_of(const exporting::job::ExportJob& job);

class AudioMixer final : public AudioSource {
public:
    // None when nothing is left to play. Failures: the movie cannot be read, the scratch folder
    // cannot be made, a track cannot be opened, levelling fails.
    [[nodiscard]] static pellix_core::Result<std::optional<AudioMixer>> prepare(
        const MixRequest& request, MixerSetup setup = {});
    // The job's audio part; a job without one has no sound.
    [[nodiscard]] static pellix_core::Result<std::optional<AudioMixer>> prepare(
        const exporting::job::ExportJob& job, MixerSetup setup = {});

    AudioMixer(AudioMixer&&) noexcept = default;
    AudioMixer& operator=(AudioMixer&&) = delete;

    // The warnings of preparation in the order they arose.
    const std::vector<std::string>& warnings() const { return m_warnings; }

    std::uint64_t frames() const override { return m_frames; }
    // A track that fails to decode fails the read with its cause.
    [[nodiscard]] pellix_core::Result<std::size_t> read(std::span<float> interleaved) override;

private:
    AudioMixer(ScratchFolder scratch, std::vector<TrackTimeline> tracks, std::optional<ExtrasSource> extras,
        std::vector<std::string> warnings);

    // Declared first so that it goes last, after the readers of the files in it.
    ScratchFolder m_scratch;
    std::vector<TrackTimeline> m_tracks;
    std::optional<ExtrasSource> m_extras;
    std::vector<std::string> m_warnings;
    std::uint64_t m_frames = 0;
    std::uint64_t m_position = 0;
    std::vector<float> m_block;
};

} // namespace pellix_bridge::mixer
