/*
 * Plays short generated movies through the audio mixer and measures the samples that come out:
 * length, level, pitch, silence and the files left behind. Most tests build a MixRequest, hand it
 * to AudioMixer::prepare together with a MixerSetup, and read the mixer to its end through the
 * fixture's mix(). Preparing can fail, succeed with no mixer because there is nothing to play, or
 * give a mixer, and the tests tell these three outcomes apart. Segment planning, loudness
 * measuring and the conversion from an export job are also checked on their own, without reading
 * sound.
 */
#include "mixer/audio_mixer.hpp"

#include <cmath>

#include "export/job/export_job.hpp"
#include "mix_fixtures.hpp"
#include "mixer/loudness.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::mixer {
namespace {

using pellix_core::CoreError;
using testing::channel_level_db;
using testing::make_tracks;
using testing::peak;
using testing::read_all;

// Amplitude ratio to decibels: 0.5 gives -6.02. The gain must be above 0, as 0 would give minus
// infinity, which is why silent cases are handled before this is called.
double db(double gain)
{
    return 20 * std::log10(gain);
}

// Frequency from the rising zero crossings of the left channel over [first, last).
double frequency(const std::vector<float>& samples, std::size_t first, std::size_t last)
{
    // n crossings enclose n - 1 periods. At 1 kHz they lie 48 frames apart, so 10 crossings span
    // 432 frames and 9 * 48000 / 432 = 1000. With fewer than two there is no period to measure,
    // and the 0 returned then fails the callers' comparison with 1000.
    std::vector<std::size_t> rising;
    for (std::size_t i = first + 1; i < last; ++i)
        if (samples[(i - 1) * mix_channels] < 0 && samples[i * mix_channels] >= 0)
            rising.push_back(i);
    if (rising.size() < 2)
        return 0;
    return static_cast<double>(rising.size() - 1) * mix_rate / static_cast<double>(rising.back() - rising.front());
}

// Supplies requests and setups with defaults, so that a test spells out just what it is about.
// Both scratch folders belong to the fixture, and each test therefore starts with empty ones.
class AudioMixerTest : public ::testing::Test {
protected:
    MixRequest request(const std::filesystem::path& media, std::vector<MixSegment> segments,
        std::vector<std::string> kinds = {"system", "microphone"}) const
    {
        MixRequest r;
        r.media = media;
        r.segments = std::move(segments);
        r.track_kinds = std::move(kinds);
        return r;
    }

    MixerSetup setup(MicStages stages = {}) const
    {
        // The fixed seed gives each mixer the same random sequence, so results do not vary between
        // runs.
        return MixerSetup{
            .stages = std::move(stages), .random = seeded_random_source(1), .temporary_folder = m_temporary.path()};
    }

    // The whole mix, which must exist.
    std::vector<float> mix(const MixRequest& r, MixerSetup s, std::vector<std::string>* warnings = nullptr)
    {
        auto mixer = AudioMixer::prepare(r, std::move(s));
        // The text after << is evaluated only when the check fails, so error() is not asked of a
        // successful result.
        EXPECT_TRUE(mixer) << mixer.error().display();
        // Two separate questions: whether preparing succeeded, and whether it gave a mixer at all.
        // Both have to be answered before the double dereference below. Returning an empty vector
        // lets the caller's size check end the test.
        if (!mixer || !*mixer) {
            ADD_FAILURE() << "no sound";
            return {};
        }
        if (warnings != nullptr)
            *warnings = (*mixer)->warnings();
        const std::vector<float> samples = read_all(**mixer, 3000);
        // The length announced by frames() must be the length delivered, since a consumer may rely
        // on it before reading.
        EXPECT_EQ(samples.size(), (*mixer)->frames() * mix_channels);
        return samples;
    }

    bool temporary_folder_empty() const { return std::filesystem::is_empty(m_temporary.path()); }

    // Movies made by a test go here, apart from the mixer's own folder below. Mixing the two would
    // make the checks for an empty temporary folder fail on the test's own input.
    pellix_testing::ScratchFolder m_files;
    pellix_testing::ScratchFolder m_temporary;
};

TEST(SegmentPlan, EachSegmentLastsItsLengthOverItsFlooredSpeed)
{
    struct Case {
        const char* name;
        MixSegment segment;
        PlannedSegment planned;
    };
    // A planned segment holds start, source length, speed and output length, the three lengths in
    // frames at 48 per millisecond. 1001 ms is 48,048 frames, and over 1.5 that makes 32,032.
    // Speeds below 0.01, and not-a-number, become 0.01, so 960 frames last 96,000. A reversed
    // segment gets length 0, while a negative start stays negative because the silence before the
    // track depends on it.
    const Case cases[] = {
        {"plain", {1000, 2000, 1}, {48'000, 48'000, 1, 48'000}},
        {"speed 2", {0, 1000, 2}, {0, 48'000, 2, 24'000}},
        {"speed 1.5 rounds", {0, 1001, 1.5}, {0, 48'048, 1.5, 32'032}},
        {"speed 0.5", {0, 10, 0.5}, {0, 480, 0.5, 960}},
        {"speed 0 is 0.01", {0, 20, 0}, {0, 960, 0.01, 96'000}},
        {"negative speed is 0.01", {0, 20, -1}, {0, 960, 0.01, 96'000}},
        {"speed 0.01 stays", {0, 20, 0.01}, {0, 960, 0.01, 96'000}},
        {"not a number is 0.01", {0, 20, std::nan("")}, {0, 960, 0.01, 96'000}},
        {"ends before it starts", {500, 400, 1}, {24'000, 0, 1, 0}},
        {"before the track", {-200, 800, 1}, {-9'600, 48'000, 1, 48'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_segments(std::span(&c.segment, 1)).front(), c.planned);
    }
}

TEST(Loudness, GatedLevelGivesTheClampedGainToMinus20)
{
    struct Case {
        const char* name;
        float magnitude;
        std::size_t count;
        double gain;
    };
    // The target of -20 dB is a magnitude of 0.1, so the gain is 0.1 / magnitude held within 0.3
    // and 4: 0.01 asks for 10 and gets 4, 0.0501 gets 1.995. Measuring needs more than 48,000
    // counted samples, hence the pair 48,001 and 48,000. A sample must exceed 0.003 to count.
    const Case cases[] = {
        {"-40 dB needs 10, gets 4", 0.01f, 48'001, 4.0},
        {"-5 dB needs 0.178, gets 0.3", 0.5623413f, 48'001, 0.3},
        {"-26 dB", 0.05011872f, 48'001, 1.9952623},
        {"-20 dB", 0.1f, 96'000, 1.0},
        {"48000 counted keep 1", 0.5f, 48'000, 1.0},
        // Samples at the gate are silence.
        {"at the gate", 0.003f, 96'000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.count, c.magnitude);
        // Alternating signs keep the mean near 0, so a meter that averaged the samples without
        // squaring or taking magnitudes would fail.
        for (std::size_t i = 0; i < samples.size(); i += 2)
            samples[i] = -samples[i];
        // Silence between the counted samples changes nothing.
        samples.insert(samples.begin(), 100'000, 0.001f);
        LoudnessMeter meter;
        meter.add(samples);
        EXPECT_NEAR(meter.gain(), c.gain, 1e-5);
    }
}

TEST_F(AudioMixerTest, SegmentsLastTheirLengthOverTheirSpeedWithSilenceWhereTheTrackHasNone)
{
    // 3 s of a 1 kHz tone at 0.1, and the same starting 200 ms into its movie.
    const auto tone = m_files / "tone.mkv";
    make_tracks(tone, {"0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t)"}, 3);
    const auto late = m_files / "late.mkv";
    make_tracks(late, {"0.1*sin(2*PI*1000*t)"}, 3, {});
    const auto late_movie = m_files / "late-start.mkv";
    // The packets are copied with their timestamps moved by 0.2 s, so the track itself begins
    // late. The mixer must turn that gap into 0.2 * 48000 = 9,600 silent frames.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-itsoffset", "0.2", "-i", late.string(), "-c", "copy", late_movie.string()}), "");
    struct Case {
        const char* name;
        std::filesystem::path media;
        MixSegment segment;
        std::size_t frames;
        // Frames [silent_until, sound_until) hold the tone; the rest is silence.
        std::size_t sound_from;
        std::size_t sound_until;
    };
    // Output length depends on the segment alone, never on how much sound the track has. From 2500
    // to 3500 ms the 3 s tone covers the first 500 ms, giving 24,000 frames of tone and 24,000 of
    // silence. A segment starting at -200 ms has 9,600 silent frames first.
    const Case cases[] = {
        {"plain", tone, {500, 1500, 1}, 48'000, 0, 48'000},
        {"20 ms at speed 0 lasts 2 s", tone, {1000, 1020, 0}, 96'000, 0, 96'000},
        {"20 ms at speed -1 lasts 2 s", tone, {1000, 1020, -1}, 96'000, 0, 96'000},
        {"past the end: silence of length over speed", tone, {5000, 6000, 2}, 24'000, 0, 0},
        {"partly past the end", tone, {2500, 3500, 1}, 48'000, 0, 24'000},
        {"200 ms before the source", tone, {-200, 800, 1}, 48'000, 9'600, 48'000},
        {"a track starting 200 ms in", late_movie, {0, 1000, 1}, 48'000, 9'600, 48'000},
        // A mono track is stretched as one channel and played on both.
        {"mono at speed 2", late, {1000, 2000, 2}, 24'000, 0, 24'000},
        {"mono, 20 ms at speed 0", late, {1000, 1020, 0}, 96'000, 0, 96'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = mix(request(c.media, {c.segment}, {"system"}), setup());
        // Checked with ASSERT because the measurements below index the samples by the expected
        // frame counts.
        ASSERT_EQ(samples.size(), c.frames * mix_channels);
        // A frame of slack either side for the stretcher's and the resampler's edges.
        if (c.sound_from > 0) {
            // Exactly 0, not merely quiet: the gap must be filled with zeros. The 48 frames left
            // out are 1 ms.
            EXPECT_EQ(peak(samples, 0, c.sound_from - 48), 0.0f);
        }
        if (c.sound_until > c.sound_from) {
            // Stretching a hundredfold smears the phases: its peaks stray further, its level less.
            const bool hundredfold = !(c.segment.speed > 0.01);
            const float slack = hundredfold ? 0.07f : 0.03f;
            const double level_slack = hundredfold ? 4.0 : c.segment.speed == 1 ? 0.1 : 1.5;
            EXPECT_NEAR(peak(samples, c.sound_from + 48, c.sound_until - 48), 0.1f, slack);
            // To its last frames, however much the segment is stretched.
            EXPECT_NEAR(peak(samples, c.sound_until - 4'800, c.sound_until - 48), 0.1f, slack);
            // A sine of 0.1 is at -23 dBFS.
            EXPECT_NEAR(channel_level_db(samples, 0, c.sound_from + 48, c.sound_until - 48), -23.01, level_slack);
            EXPECT_NEAR(channel_level_db(samples, 1, c.sound_from + 48, c.sound_until - 48), -23.01, level_slack);
            EXPECT_NEAR(frequency(samples, c.sound_from + 480, c.sound_until - 480), 1000, 20);
        }
        // Stretching must not leave a tail behind the end of the tone.
        if (c.sound_until < c.frames) {
            EXPECT_EQ(peak(samples, c.sound_until + 48, c.frames), 0.0f);
        }
    }
}

// Speed changes the length and must leave the pitch alone. A plain resampling to speed 2 would
// sound at 2000 Hz and fail here.
TEST_F(AudioMixerTest, SpeedChangesKeepThePitchAndJoinSegmentsInOrder)
{
    const auto tone = m_files / "tone.mkv";
    make_tracks(tone, {"0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1000*t)"}, 4);
    for (const double speed : {2.0, 1.5, 0.5}) {
        SCOPED_TRACE(speed);
        const std::vector<float> samples = mix(request(tone, {{0, 2000, speed}}, {"system"}), setup());
        // 2 s are 96,000 frames, which gives 48,000 at speed 2, 64,000 at 1.5 and 192,000 at 0.5.
        // Pitch and level are taken from the middle half, away from the stretcher's edges.
        const auto frames = static_cast<std::size_t>(std::llround(96'000 / speed));
        ASSERT_EQ(samples.size(), frames * mix_channels);
        EXPECT_NEAR(frequency(samples, frames / 4, frames * 3 / 4), 1000, 20);
        EXPECT_NEAR(channel_level_db(samples, 0, frames / 4, frames * 3 / 4), db(0.1 / std::sqrt(2)), 1.5);
    }
    // A segment read before the one already played opens the track again from its start.
    const std::vector<float> joined = mix(request(tone, {{2000, 3000, 2}, {0, 1000, 1}, {3000, 3500, 1}}, {"system"}), setup());
    // One second at speed 2, one at speed 1 and half a second at speed 1 follow one another
    // without a gap or an overlap.
    ASSERT_EQ(joined.size(), (24'000u + 48'000u + 24'000u) * mix_channels);
    // Frames 24,000 to 72,000 are the segment at speed 1, which is not stretched, so the peak
    // tolerance can be tight.
    EXPECT_NEAR(peak(joined, 24'000 + 480, 72'000 - 480), 0.1f, 0.01f);
    // The range runs across the join at 72,000, so a hole or a repeated stretch there would shift
    // the measured frequency.
    EXPECT_NEAR(frequency(joined, 24'000 + 480, 96'000 - 480), 1000, 20);
}

TEST_F(AudioMixerTest, VolumesKindsAndLevellingSetEachTracksGain)
{
    // Square waves (and constants): every counted sample has the same magnitude, so the gated
    // level is the wave's own.
    const auto square = [](double level_db) {
        // A square wave's level equals its amplitude: -20 dB is 0.1 and -40 dB is 0.01. A sine
        // would measure 3 dB lower than its peak.
        return std::to_string(std::pow(10.0, level_db / 20)) + "*sgn(sin(2*PI*100*t))";
    };
    const auto movie = m_files / "levels.mkv";
    // Track 0 is stereo and the other three are mono. The waves share frequency and phase, so
    // tracks played together add up by amplitude.
    make_tracks(movie, {square(-20) + "|" + square(-20), square(-40), square(-5), square(-26)}, 2);
    struct Case {
        const char* name;
        std::vector<std::string> kinds;
        double system_volume;
        double mic_volume;
        bool normalize;
        // The gain each of the four tracks should get, 0 for one left out.
        std::vector<double> gains;
    };
    // A track's gain is the volume of its kind, times the levelling gain when normalize is set.
    // With volume 2 the -26 dB track gets 2 * 1.995 = 3.99. Negative volumes count as 0.
    const Case cases[] = {
        {"system volume 0.5: -6 dB", {"system", "microphone", "microphone", "microphone"}, 0.5, 0, false,
            {0.5, 0, 0, 0}},
        {"a mono microphone on both channels", {"system", "microphone", "system", "system"}, 0, 1, false,
            {0, 1, 0, 0}},
        {"tracks beyond the kinds are system: left out with it", {"microphone"}, 0, 0.7, false, {0.7, 0, 0, 0}},
        {"tracks beyond the kinds are system: played with it", {"microphone"}, 1, 0, false, {0, 1, 1, 1}},
        {"every volume 0", {"system", "microphone"}, 0, 0, true, {0, 0, 0, 0}},
        {"negative volumes", {"system", "microphone"}, -1, -0.5, false, {0, 0, 0, 0}},
        {"levelled -40 dB: 4", {"microphone", "system", "microphone", "microphone"}, 1, 0, true, {0, 4, 0, 0}},
        {"levelled -5 dB: 0.3", {"microphone", "microphone", "system", "microphone"}, 1, 0, true, {0, 0, 0.3, 0}},
        {"levelled -26 dB: 1.995", {"microphone", "microphone", "microphone", "system"}, 2, 0, true,
            {0, 0, 0, 2 * 1.9952623}},
    };
    const double levels[] = {-20, -40, -5, -26};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixRequest r = request(movie, {{0, 1000, 1}}, c.kinds);
        r.system_volume = c.system_volume;
        r.mic_volume = c.mic_volume;
        r.normalize = c.normalize;
        double expected = 0;
        bool any = false;
        for (std::size_t i = 0; i < 4; ++i) {
            // With tracks 1 to 3 played at gain 1 the sum is 0.01 + 0.562 + 0.050 = 0.622, about
            // -4.1 dB.
            expected += c.gains[i] * std::pow(10.0, levels[i] / 20);
            any = any || c.gains[i] > 0;
        }
        if (!any) {
            // Silence by choice is no error: preparing succeeds and holds no mixer. This branch
            // also keeps db() from being given 0.
            auto none = AudioMixer::prepare(r, setup());
            ASSERT_TRUE(none);
            EXPECT_FALSE(*none) << "all volumes 0 and no extras give no sound";
            continue;
        }
        const std::vector<float> samples = mix(r, setup());
        ASSERT_EQ(samples.size(), 48'000u * mix_channels);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(channel_level_db(samples, channel, 0, 48'000), db(expected), 0.1) << channel;
    }
}

TEST_F(AudioMixerTest, SumsBeyondFullScaleAreHeldAtFullScaleAndOthersUntouched)
{
    const auto movie = m_files / "loud.mkv";
    // Constant levels make each output sample predictable. At microphone volume 0.5 the left sum
    // is 0.8 + 0.7 + 0.125 = 1.625, which is over full scale, while the right one stays within it.
    make_tracks(movie, {"0.8|-0.8", "0.7|-0.1", "0.25|0.5"}, 1);
    MixRequest r = request(movie, {{0, 500, 1}}, {"system", "system", "microphone"});
    r.mic_volume = 0.5;
    const std::vector<float> samples = mix(r, setup());
    ASSERT_EQ(samples.size(), 24'000u * mix_channels);
    for (std::size_t i = 0; i < 24'000; ++i) {
        // The left channel is cut to exactly 1 and the right must not move. A limiter that lowered
        // both channels together would fail the second check.
        ASSERT_EQ(samples[i * 2], 1.0f) << i;
        // -0.8 - 0.1 + 0.25 stays as summed.
        ASSERT_FLOAT_EQ(samples[i * 2 + 1], -0.8f - 0.1f + 0.25f) << i;
    }
}

// The stages see the microphone and the scratch folder, in order; what they give replaces it.
struct StageLog {
    std::vector<std::string> calls;
};

MicStages logging_stages(StageLog& log, const std::filesystem::path& replacement)
{
    MicStages stages;
    stages.remove_echo = [&log](const TrackFile& mic, const TrackFile& reference, ScratchFolder&) -> StageOutcome {
        log.calls.push_back("echo " + std::to_string(mic.audio_index) + " against " + std::to_string(reference.audio_index));
        return mic;
    };
    stages.reduce_noise = [&log](const TrackFile&, ScratchFolder&) -> StageOutcome {
        log.calls.push_back("noise");
        // A stage reports failure as a value. The mixer is expected to carry on with the track it
        // had and to turn this text into a warning.
        return std::unexpected(CoreError::platform("voice isolation failed"));
    };
    stages.polish_voice = [&log, replacement](const TrackFile&, ScratchFolder& scratch) -> StageOutcome {
        log.calls.push_back("voice");
        // A stage's own file, written where the mixer removes it.
        auto file = scratch.new_file("mic-voice", ".mkv");
        if (!file)
            return std::unexpected(file.error());
        // Without overwrite_existing, copy_file fails on a target that already exists, so the copy
        // works whether or not new_file has created the file.
        std::filesystem::copy_file(replacement, *file, std::filesystem::copy_options::overwrite_existing);
        return TrackFile{*file, 0};
    };
    return stages;
}

TEST_F(AudioMixerTest, MicrophoneStagesRunInOrderTheirFailuresAreWarningsAndVoiceModeLevels)
{
    const auto movie = m_files / "call.mkv";
    make_tracks(movie, {"0.02", "0.01|0.01"}, 1);
    const auto voiced = m_files / "voiced.mkv";
    // Levelling brings 0.3 down to 0.1 with a gain of 0.333, just above the lower limit of 0.3.
    // Two seconds give the meter more than the 48,000 samples it needs before it changes anything.
    make_tracks(voiced, {"0.3"}, 2);
    struct Case {
        const char* name;
        std::vector<std::string> kinds;
        bool echo;
        bool noise;
        bool voice;
        double mic_volume;
        std::vector<std::string> calls;
        std::vector<std::string> warnings;
        // The microphone's contribution; the system track adds 0.01.
        double microphone;
    };
    const std::string noise_warning = "Noise reduction was skipped: voice isolation failed";
    // The echo reference is looked up in the listed kinds. With just "microphone" listed, the
    // second track still plays as system sound and adds its 0.01, yet it is not used as a
    // reference. A listed system track that the movie lacks is passed over in the same way. In
    // voice mode the failed noise reduction does not stop the voice stage: 0.3 is levelled to 0.1,
    // halved to 0.05, and the sum is 0.06.
    const Case cases[] = {
        {"no stage asked", {"microphone", "system"}, false, false, false, 1, {}, {}, 0.02},
        {"echo against the first system track", {"microphone", "system"}, true, false, false, 1, {"echo 0 against 1"},
            {}, 0.02},
        {"echo without a system track: skipped silently", {"microphone"}, true, false, false, 1, {}, {}, 0.02},
        {"echo whose system track the movie lacks", {"microphone", "microphone", "system"}, true, false, false, 1, {},
            {}, 0.02},
        {"a failed noise reduction keeps the track", {"microphone", "system"}, false, true, false, 1, {"noise"},
            {noise_warning}, 0.02},
        // Voice mode alone runs noise reduction too, and levels its result (0.3 → 0.1).
        {"voice mode", {"microphone", "system"}, true, false, true, 0.5, {"echo 0 against 1", "noise", "voice"},
            {noise_warning}, 0.5 * 0.1},
        {"microphone at volume 0: no stage, no warning", {"microphone", "system"}, true, true, true, 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, declared before the mixer that writes to it.
        StageLog log;
        MixRequest r = request(movie, {{0, 1000, 1}}, c.kinds);
        r.echo_cancellation = c.echo;
        r.reduce_noise = c.noise;
        r.voice_mode = c.voice;
        r.mic_volume = c.mic_volume;
        std::vector<std::string> warnings;
        const std::vector<float> samples = mix(r, setup(logging_stages(log, voiced)), &warnings);
        EXPECT_EQ(log.calls, c.calls);
        EXPECT_EQ(warnings, c.warnings);
        ASSERT_EQ(samples.size(), 48'000u * mix_channels);
        // The tracks are constant, so one frame in the middle of the second, away from the edges,
        // stands for the whole mix.
        EXPECT_NEAR(samples[24'000 * 2], c.microphone + 0.01, 1e-5);
        EXPECT_NEAR(samples[24'000 * 2 + 1], c.microphone + 0.01, 1e-5);
        // mix() has destroyed its mixer by now, and the voice stage's file must have gone with it.
        EXPECT_TRUE(temporary_folder_empty());
    }
}

TEST_F(AudioMixerTest, ClicksSoundAtTheirOutputTimesAndBadMusicLeavesThemWithAWarning)
{
    const auto quiet = m_files / "quiet.mkv";
    // A silent track, so that anything audible in the mix comes from the clicks.
    make_tracks(quiet, {"0|0"}, 3);
    MixRequest r = request(quiet, {{0, 2000, 1}}, {"system"});
    // The music file does not exist. That must cost a warning and the music alone, not the clicks
    // or the whole mix.
    r.extras = ExtrasRequest{.duration_ms = 2000, .clicks_ms = {100, 250.5, 1700}, .music = MusicRequest{
        .path = m_files / "missing.mp3", .volume = 1, .duck_gains = {}}};
    std::vector<std::string> warnings;
    const std::vector<float> samples = mix(r, setup(), &warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{"The music was left out: could not open the file: No such file or directory"});
    // The extras' one frame more than the track.
    ASSERT_EQ(samples.size(), 96'001u * mix_channels);
    std::vector<double> onsets;
    for (std::size_t i = 0; i < 96'001; ++i) {
        // A new onset needs a sample above the threshold more than 2,000 frames, about 42 ms,
        // after the last one, so the rest of the same click is not counted again. The closest
        // clicks are 150.5 ms or 7,224 frames apart. The left channel alone is looked at.
        if (std::abs(samples[i * 2]) > 1e-4 && (onsets.empty() || i > onsets.back() / 1000 * mix_rate + 2000))
            onsets.push_back(static_cast<double>(i) * 1000 / mix_rate);
    }
    ASSERT_EQ(onsets.size(), 3u);
    // 1 ms is 48 frames, which leaves room for a click that starts below the threshold.
    EXPECT_NEAR(onsets[0], 100, 1);
    EXPECT_NEAR(onsets[1], 250.5, 1);
    EXPECT_NEAR(onsets[2], 1700, 1);
}

TEST_F(AudioMixerTest, WithoutSoundToPlayThereIsNone)
{
    const auto picture = m_files / "picture.mkv";
    // A movie with a picture track and no audio track at all, so the mixer has to find out by
    // itself that there is nothing to mix.
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=size=32x32:duration=1", "-c:v", "ffv1", picture.string()}), "");
    {
        SCOPED_TRACE("no audio tracks, no extras");
        auto none = AudioMixer::prepare(request(picture, {{0, 1000, 1}}), setup());
        ASSERT_TRUE(none) << none.error().display();
        EXPECT_FALSE(*none);
    }
    {
        SCOPED_TRACE("no audio tracks: the extras alone");
        MixRequest r = request(picture, {{0, 1000, 1}});
        // The click at 0 must sound within the first 1,440 frames, or 30 ms, even though no track
        // is there to carry it.
        r.extras = ExtrasRequest{.duration_ms = 1000, .clicks_ms = {0}, .music = std::nullopt};
        const std::vector<float> samples = mix(r, setup());
        EXPECT_EQ(samples.size(), 48'001u * mix_channels);
        EXPECT_GT(peak(samples, 0, 1440), 0.1f);
    }
    {
        SCOPED_TRACE("a job without its audio part");
        exporting::job::ExportJob job;
        job.media = picture.string();
        // This overload takes the job itself. A job without audio is a valid request for no sound,
        // so the result is a success without a mixer.
        auto none = AudioMixer::prepare(job, setup());
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
    }
    EXPECT_TRUE(temporary_folder_empty());
}

TEST_F(AudioMixerTest, TheJobsAudioPartBecomesTheRequest)
{
    exporting::job::ExportJob job;
    // The test creates neither this movie nor the music file, so the conversion has to work
    // without opening them.
    job.media = "/recordings/a.pellix/recording.mov";
    job.audio = exporting::job::JobAudio{
        .segments = {{.start_ms = 0, .end_ms = 1000, .speed = 2}},
        .track_kinds = {"system", "microphone"},
        .system_volume = 0.5,
        .mic_volume = 0.8,
        .normalize = true,
        .reduce_noise = false,
        .echo_cancellation = std::nullopt,
        .voice_mode = true,
        .duration_ms = 500,
        .clicks = std::nullopt,
        .music = exporting::job::JobAudio::Music{.path = "/music.mp3", .volume = 0.3, .duck_gains = {1, 0.5}},
    };
    // The local name hides the fixture's request() for the rest of this test.
    const auto request = mix_request_of(job);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->media, job.media);
    ASSERT_EQ(request->segments.size(), 1u);
    EXPECT_EQ(request->segments[0].speed, 2);
    EXPECT_EQ(request->track_kinds, job.audio->track_kinds);
    // Values the job leaves unset must arrive as plain defaults: echo cancellation off, and an
    // empty list of clicks.
    EXPECT_FALSE(request->echo_cancellation);
    EXPECT_TRUE(request->voice_mode);
    EXPECT_TRUE(request->extras.clicks_ms.empty());
    ASSERT_TRUE(request->extras.music);
    EXPECT_EQ(request->extras.music->duck_gains, (std::vector<double>{1, 0.5}));
    // Done last, because the checks above still compare with job.audio.
    job.audio.reset();
    EXPECT_FALSE(mix_request_of(job));
}

TEST_F(AudioMixerTest, NothingOfAnExportStaysInTheTemporaryFolderWhateverTheOutcome)
{
    const auto movie = m_files / "call.mkv";
    make_tracks(movie, {"0.02", "0.01|0.01"}, 2);
    const auto voiced = m_files / "voiced.mkv";
    make_tracks(voiced, {"0.3"}, 2);
    // The second segment lies before the first in the movie, so the track has to be opened again
    // part-way. Voice mode makes the microphone stages write a file that needs removing.
    MixRequest r = request(movie, {{1000, 2000, 1}, {0, 1000, 1}});
    r.voice_mode = true;
    StageLog log;
    {
        SCOPED_TRACE("read to the end");
        mix(r, setup(logging_stages(log, voiced)));
        EXPECT_TRUE(temporary_folder_empty());
    }
    {
        SCOPED_TRACE("cancelled part-way");
        auto mixer = AudioMixer::prepare(r, setup(logging_stages(log, voiced)));
        ASSERT_TRUE(mixer && *mixer);
        std::vector<float> block(1000 * mix_channels);
        ASSERT_TRUE((*mixer)->read(block));
        // The mixer still needs its files while it is being read. Without this check the next one
        // could pass simply because nothing had been written.
        EXPECT_FALSE(temporary_folder_empty());
        // Assigning nullopt destroys the mixer while the result stays a success. Dropping a mixer
        // is how an export is cancelled, with no separate call.
        mixer = std::nullopt;
        EXPECT_TRUE(temporary_folder_empty());
    }
    {
        SCOPED_TRACE("levelling fails after a stage wrote its file");
        MicStages stages = logging_stages(log, voiced);
        // new_file supplies a path but no sound is written to it. The stage itself succeeds, and
        // the trouble shows when the result is measured.
        stages.polish_voice = [](const TrackFile&, ScratchFolder& scratch) -> StageOutcome {
            auto file = scratch.new_file("mic-voice", ".mkv");
            if (!file)
                return std::unexpected(file.error());
            return TrackFile{*file, 0};
        };
        auto failed = AudioMixer::prepare(r, setup(std::move(stages)));
        // Unlike a failed stage, which becomes a warning, a failure to measure the level fails the
        // whole preparation. No mixer exists then to clean up later, so prepare has to remove the
        // file itself.
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().display(), "platform error: loudness (microphone): not a sound file");
        EXPECT_TRUE(temporary_folder_empty());
    }
    {
        SCOPED_TRACE("the movie cannot be read");
        auto failed = AudioMixer::prepare(request(m_files / "gone.mkv", {{0, 1000, 1}}), setup());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().display(), "platform error: could not open the movie: No such file or directory");
        EXPECT_TRUE(temporary_folder_empty());
    }
    {
        SCOPED_TRACE("a track that fails part-way fails the read, never silence reported as done");
        // A copy is used because the file gets deleted, and the last block below still needs the
        // original movie.
        const auto doomed = m_files / "doomed.mkv";
        std::filesystem::copy_file(movie, doomed);
        auto mixer = AudioMixer::prepare(request(doomed, {{1000, 2000, 1}, {0, 1000, 1}}, {"system"}), setup());
        ASSERT_TRUE(mixer && *mixer);
        // One second, exactly the first segment. Reading it in one go puts the start of the next
        // read at the second segment, which goes back to 0 ms and opens the file again. The
        // removal in between makes that opening fail.
        std::vector<float> block(48'000 * mix_channels);
        ASSERT_TRUE((*mixer)->read(block));
        std::filesystem::remove(doomed);
        const auto failed = (*mixer)->read(block);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().display(), "platform error: could not open the file: No such file or directory");
    }
    {
        SCOPED_TRACE("a dead export's folder is swept by the next");
        // Placed in the mixer's temporary folder as if an earlier export had ended without
        // cleaning up. The file inside means that removing an empty directory is not enough.
        const auto left_over = m_temporary / "pellix-export-999999999-abcdef";
        std::filesystem::create_directory(left_over);
        pellix_testing::write_content(left_over / "pellix-extras-X.caf", "x");
        // The samples do not matter here. The folder being empty afterwards shows both that the
        // old folder was swept and that this export removed its own.
        mix(request(movie, {{0, 100, 1}}), setup());
        EXPECT_TRUE(temporary_folder_empty());
    }
}

} // namespace
} // namespace pellix_bridge::mixer
