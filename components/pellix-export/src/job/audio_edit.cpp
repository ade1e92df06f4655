/*
 * Builds the audio part of the job from the project's mix and the edited timeline. Click sounds
 * are moved from recording time to output time, while ducking goes the other way: for each step of
 * output time it looks up the recording time and asks whether someone speaks there. Both use the
 * same EditTimeline whose segments go into the job, which keeps them in step with the cuts.
 */
#include "job/audio_edit.hpp"

#include <algorithm>
#include <cmath>

namespace pellix_export::job {
namespace {

using pellix_core::domain::editor::AudioMix;
using pellix_render::service::VoiceSpan;

constexpr std::uint64_t duck_step_ms = 100;
constexpr double speech_gain = 0.25;
constexpr double speech_rate = 0.5;
constexpr double silence_gain = 1.0;
constexpr double silence_rate = 0.12;

bool speaking_at(std::span<const VoiceSpan> spans, std::uint32_t t)
{
    // A span's end is not part of it, so at the exact end of speech the gain already starts to
    // rise.
    return std::any_of(spans.begin(), spans.end(), [t](const VoiceSpan& s) { return s.start_ms <= t && t < s.end_ms; });
}

std::vector<double> click_times(const JobInputs& inputs, const EditTimeline& timeline)
{
    std::vector<double> out;
    if (!inputs.project->style.cursor.click_sound)
        return out;
    for (const std::uint32_t click : inputs.clicks) {
        // A click inside a cut has no output time and makes no sound.
        if (auto at = timeline.output_time_of(click))
            out.push_back(*at);
    }
    return out;
}

std::optional<JobMusic> job_music(const JobInputs& inputs, const EditTimeline& timeline)
{
    const AudioMix& mix = inputs.project->audio;
    // Written as a negated comparison so that a NaN volume also counts as no music.
    if (!mix.music || !(mix.music->volume > 0))
        return std::nullopt;
    JobMusic music;
    music.path = mix.music->path;
    music.volume = std::min(mix.music->volume, 1.0);
    if (mix.music->duck)
        music.duck_gains = duck_gains(timeline, inputs.speech_spans);
    return music;
}

} // namespace

std::vector<double> duck_gains(const EditTimeline& timeline, std::span<const VoiceSpan> speech_spans)
{
    // Both ends get a gain: 250 ms gives n = 2 and gains for 0, 100 and 200 ms. Even an empty
    // timeline yields one.
    const std::uint64_t n = timeline.duration_ms() / duck_step_ms;
    std::vector<double> gains;
    gains.reserve(n + 1);
    double g = 1.0;
    for (std::uint64_t k = 0; k <= n; ++k) {
        const bool speaking = speaking_at(speech_spans, timeline.source_time_at(k * duck_step_ms));
        const double goal = speaking ? speech_gain : silence_gain;
        const double rate = speaking ? speech_rate : silence_rate;
        // Each step covers a fixed share of the way to the goal, quickly down and slowly up.
        // Speech from the start gives 0.625, 0.438, 0.344; silence after a gain of 0.25 gives 0.34
        // in its first step.
        g = g + rate * (goal - g);
        // Only the stored value is rounded; `g` keeps full precision so that rounding errors don't
        // build up.
        gains.push_back(std::round(g * 1000) / 1000);
    }
    return gains;
}

std::optional<JobAudio> job_audio(const JobInputs& inputs, const EditTimeline& timeline)
{
    if (inputs.settings.format == pellix_core::domain::exporting::ExportFormat::Gif)
        return std::nullopt;
    std::vector<double> clicks = click_times(inputs, timeline);
    std::optional<JobMusic> music = job_music(inputs, timeline);
    if (inputs.track_kinds.empty() && clicks.empty() && !music)
        return std::nullopt;

    const AudioMix& mix = inputs.project->audio;
    JobAudio audio;
    audio.segments = timeline.segments();
    audio.track_kinds.assign(inputs.track_kinds.begin(), inputs.track_kinds.end());
    audio.system_volume = mix.system_volume;
    audio.mic_volume = mix.mic_volume;
    audio.normalize = mix.normalize;
    audio.reduce_noise = mix.reduce_noise;
    audio.echo_cancellation = mix.echo_cancellation;
    audio.voice_mode = mix.voice_mode;
    audio.duration_ms = static_cast<double>(timeline.duration_ms());
    audio.clicks = std::move(clicks);
    audio.music = std::move(music);
    return audio;
}

} // namespace pellix_export::job
