/*
 * Mixes a movie's audio tracks and optional extras into one stream of float samples. prepare
 * cleans the microphone, works out a gain per track and opens a TrackTimeline for each; the mixer
 * then owns these, and read sums them block by block. A failed cleaning stage just adds a warning,
 * while a track that can't be measured or opened fails the whole preparation.
 */
#include "mixer/audio_mixer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "export/job/export_job.hpp"
#include "mixer/loudness.hpp"
#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::mixer {
namespace {

using pellix_core::CoreError;
using pellix_core::Result;

constexpr std::string_view microphone_kind = "microphone";
constexpr std::string_view system_kind = "system";

// Tracks beyond the listed kinds count as system audio: with two kinds listed, track index 2 gets
// the system volume and no cleaning.
std::string_view kind_of(const MixRequest& request, std::size_t track)
{
    return track < request.track_kinds.size() ? std::string_view(request.track_kinds[track]) : system_kind;
}

// The echo reference: the track of the first "system" kind, when the movie has it.
std::optional<std::size_t> echo_reference(const MixRequest& request, std::size_t tracks)
{
    const auto found = std::ranges::find(request.track_kinds, system_kind);
    const auto index = static_cast<std::size_t>(found - request.track_kinds.begin());
    // The list may name more tracks than the movie has, so an index past the real ones counts as
    // no reference. A track that is system audio merely by default is not found here.
    if (found == request.track_kinds.end() || index >= tracks)
        return std::nullopt;
    return index;
}

// Runs one stage; a failure becomes `prefix` + its message and leaves `track` as it was.
template <class Stage>
void run_stage(TrackFile& track, std::string_view prefix, std::vector<std::string>& warnings, Stage&& stage)
{
    // Since a failure keeps the old track, the next stage carries on from the last result that
    // worked.
    StageOutcome outcome = stage();
    if (outcome)
        track = std::move(*outcome);
    else
        warnings.push_back(std::string(prefix) + outcome.error().message());
}

// The microphone after its stages; force_levelling makes prepare measure a loudness gain even when
// the request has normalize off.
struct CleanedMicrophone {
    TrackFile track;
    bool force_levelling = false;
};

// Runs echo removal, noise reduction and voice polishing in that order, each on the result of the
// one before. Without a reference track, echo removal is left out and no warning is added.
CleanedMicrophone clean_microphone(const MixRequest& request, std::size_t index, std::size_t tracks,
    MicStages& stages, ScratchFolder& scratch, std::vector<std::string>& warnings)
{
    CleanedMicrophone cleaned{TrackFile{request.media, index}, false};
    // A reference into `cleaned`, so what the stages store here is what the function returns.
    TrackFile& source = cleaned.track;
    if (request.echo_cancellation) {
        if (const auto reference = echo_reference(request, tracks)) {
            const TrackFile reference_track{request.media, *reference};
            run_stage(source, echo_skipped_prefix, warnings,
                [&] { return stages.remove_echo(source, reference_track, scratch); });
        }
    }
    // Voice mode brings noise reduction with it, even when reduce_noise is off.
    if (request.reduce_noise || request.voice_mode)
        run_stage(source, noise_skipped_prefix, warnings, [&] { return stages.reduce_noise(source, scratch); });
    if (request.voice_mode) {
        run_stage(source, voice_skipped_prefix, warnings, [&] { return stages.polish_voice(source, scratch); });
        // Set whether or not the polishing succeeded.
        cleaned.force_levelling = true;
    }
    return cleaned;
}

} // namespace

// Translates the job's audio settings into a MixRequest, with absent optional settings as false or
// empty. None means that the job has no audio part.
std::optional<MixRequest> mix_request_of(const exporting::job::ExportJob& job)
{
    if (!job.audio)
        return std::nullopt;
    const exporting::job::JobAudio& audio = *job.audio;
    MixRequest request{
        .media = job.media,
        .segments = {},
        .track_kinds = audio.track_kinds,
        .system_volume = audio.system_volume,
        .mic_volume = audio.mic_volume,
        .normalize = audio.normalize,
        .reduce_noise = audio.reduce_noise,
        .echo_cancellation = audio.echo_cancellation.value_or(false),
        .voice_mode = audio.voice_mode.value_or(false),
        .extras = {.duration_ms = audio.duration_ms, .clicks_ms = audio.clicks.value_or(std::vector<double>{}), .music = {}},
    };
    for (const auto& segment : audio.segments)
        request.segments.push_back({.start_ms = segment.start_ms, .end_ms = segment.end_ms, .speed = segment.speed});
    if (audio.music)
        request.extras.music
            = MusicRequest{.path = audio.music->path, .volume = audio.music->volume, .duck_gains = audio.music->duck_gains};
    return request;
}

Result<std::optional<AudioMixer>> AudioMixer::prepare(const exporting::job::ExportJob& job, MixerSetup setup)
{
    const auto request = mix_request_of(job);
    // No audio part is a success without a mixer, not an error.
    if (!request)
        return std::nullopt;
    return prepare(*request, std::move(setup));
}

Result<std::optional<AudioMixer>> AudioMixer::prepare(const MixRequest& request, MixerSetup setup)
{
    // Runs before this call's own scratch folder exists, so the sweep can't meet it.
    sweep_abandoned_scratch(setup.temporary_folder);
    auto scratch = PELLIX_TRY(ScratchFolder::create(setup.temporary_folder));
    const auto movie = PELLIX_TRY(platform::ffmpeg::MovieFile::open(request.media));
    const std::size_t track_count = movie.audio_streams().size();

    // A random source supplied in the setup is kept; the system's is the default.
    if (!setup.random)
        setup.random = PELLIX_TRY(system_random_source());
    PreparedExtras extras = ExtrasSource::prepare(request.extras, *setup.random);
    std::vector<std::string> warnings;
    if (extras.warning)
        warnings.push_back(std::move(*extras.warning));
    if (track_count == 0 && !extras.extras)
        return std::nullopt;

    std::vector<TrackTimeline> tracks;
    for (std::size_t index = 0; index < track_count; ++index) {
        const std::string_view kind = kind_of(request, index);
        const bool microphone = kind == microphone_kind;
        const double volume = microphone ? request.mic_volume : request.system_volume;
        // Written as a negation so that a NaN volume is skipped like zero or a negative one.
        // Skipping here saves the cleaning and measuring. A system track at volume 0 can still be
        // the echo reference, which clean_microphone takes from the movie directly.
        if (!(volume > 0))
            continue;
        CleanedMicrophone source{TrackFile{request.media, index}, false};
        if (microphone)
            source = clean_microphone(request, index, track_count, setup.stages, scratch, warnings);
        double level_gain = 1.0;
        if (request.normalize || source.force_levelling) {
            // Measured after the cleaning, so the gain fits the sound that goes into the mix.
            auto measured = loudness_gain(source.track);
            if (!measured)
                return std::unexpected(
                    CoreError::platform(fmt::format("loudness ({}): {}", kind, measured.error().message())));
            level_gain = *measured;
        }
        // The two factors multiply: volume 0.5 and a level gain of 2.0 open the timeline with gain
        // 1.0.
        auto timeline
            = PELLIX_TRY(TrackTimeline::open(source.track, request.segments, static_cast<float>(volume * level_gain)));
        tracks.push_back(std::move(timeline));
    }
    // Reached without tracks when each one was skipped for its volume.
    if (tracks.empty() && !extras.extras)
        return std::nullopt;
    return AudioMixer(std::move(scratch), std::move(tracks), std::move(extras.extras), std::move(warnings));
}

// Takes over the scratch folder the stages were given, along with the tracks. The longest source
// sets the length of the mix.
AudioMixer::AudioMixer(ScratchFolder scratch, std::vector<TrackTimeline> tracks, std::optional<ExtrasSource> extras,
    std::vector<std::string> warnings)
    : m_scratch(std::move(scratch))
    , m_tracks(std::move(tracks))
    , m_extras(std::move(extras))
    , m_warnings(std::move(warnings))
{
    for (const TrackTimeline& track : m_tracks)
        m_frames = std::max(m_frames, track.frames());
    if (m_extras)
        m_frames = std::max(m_frames, m_extras->frames());
}

Result<std::size_t> AudioMixer::read(std::span<float> interleaved)
{
    // Limited by the room in the buffer and by the frames left: at position 900 of 1,000, a buffer
    // for 256 frames gets 100. This cap also keeps m_position from passing m_frames, so the
    // subtraction can't wrap. At the end the count is 0.
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>(interleaved.size() / mix_channels, m_frames - m_position));
    const auto out = interleaved.first(count * mix_channels);
    std::ranges::fill(out, 0.0f);
    m_block.resize(out.size());
    // Reads into m_block and not into `out`, so that the samples can be added to those already
    // there. A source that returns fewer frames leaves the rest of the sum as it was.
    const auto add = [&](AudioSource& source) -> Result<void> {
        const std::size_t got = PELLIX_TRY(source.read(m_block));
        for (std::size_t i = 0; i < got * mix_channels; ++i)
            out[i] += m_block[i];
        return {};
    };
    for (TrackTimeline& track : m_tracks)
        PELLIX_TRY(add(track));
    if (m_extras)
        PELLIX_TRY(add(*m_extras));
    // Clamped once, after all sources are in: 0.8 + 0.7 - 0.6 stays 0.9, where clamping after each
    // source would give 0.4.
    for (float& sample : out)
        sample = std::clamp(sample, -1.0f, 1.0f);
    m_position += count;
    return count;
}

} // namespace pellix_bridge::mixer
