// The sound of whole exports through pellix_export: the recording's tracks mixed on the edited
// timeline, levelled, with clicks and the microphone's clean-up, encoded as AAC and decoded back.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "export_fixtures.hpp"
#include "../mixer/echo_scene.hpp"
#include "../mixer/mic_audio.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using export_fixtures::JobSpec;
using export_fixtures::job_text;

constexpr int rate = 48'000;
// One AAC frame: how far the decoded length may stray from the mix's.
constexpr double aac_frame = 1024;

nlohmann::json exported(const std::string& job, std::size_t cancel_after = 0)
{
    struct Counter {
        std::size_t calls = 0;
        std::size_t cancel_after = 0;
    } counter{0, cancel_after};
    const auto progress = [](double, void* context) {
        auto& c = *static_cast<Counter*>(context);
        return c.cancel_after == 0 || ++c.calls < c.cancel_after;
    };
    const std::unique_ptr<char, decltype(&pellix_string_free)> reply(
        pellix_export(job.c_str(), progress, &counter), &pellix_string_free);
    EXPECT_TRUE(reply);
    return reply ? nlohmann::json::parse(reply.get()) : nlohmann::json();
}

// Amplitude of the `hertz` sine in samples [first, last) (a whole number of its periods gives
// it exactly), as the RMS level in dBFS of that sine.
double tone_level_db(const std::vector<float>& samples, std::size_t first, std::size_t last, double hertz)
{
    double re = 0;
    double im = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double phase = 2 * std::numbers::pi * hertz * static_cast<double>(i) / rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    const double amplitude = 2 * std::hypot(re, im) / static_cast<double>(last - first);
    return 20 * std::log10(amplitude / std::numbers::sqrt2 + 1e-12);
}

double level_db(const std::vector<float>& samples, std::size_t first, std::size_t last)
{
    return pellix_bridge::mixer::testing::rms_db(std::span<const float>(samples).subspan(first, last - first));
}

// The level in dBFS of what is left in samples [first, last) without the sines of `tones`.
double residual_db(const std::vector<float>& samples, std::size_t first, std::size_t last, std::initializer_list<double> tones)
{
    double power = std::pow(10, level_db(samples, first, last) / 10);
    for (const double hertz : tones)
        power -= std::pow(10, tone_level_db(samples, first, last, hertz) / 10);
    return 10 * std::log10(std::max(power, 1e-12));
}

// The strongest frequency from `low` to `high` hertz, in steps of 1 Hz.
double strongest_frequency(const std::vector<float>& samples, std::size_t first, std::size_t last, int low, int high)
{
    int best = low;
    double most = -1e9;
    for (int hertz = low; hertz <= high; ++hertz) {
        const double level = tone_level_db(samples, first, last, hertz);
        if (level > most) {
            most = level;
            best = hertz;
        }
    }
    return best;
}

// Output times in seconds where the sound first rises above `threshold` after at least 50 ms of
// quiet.
std::vector<double> onsets(const pellix_testing::TimedAudio& audio, float threshold)
{
    std::vector<double> times;
    std::size_t quiet = rate;
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        if (std::abs(audio.samples[i]) <= threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= rate / 20)
            times.push_back(audio.start_seconds + static_cast<double>(i) / rate);
        quiet = 0;
    }
    return times;
}

// The decoded sound on the output timeline: its first sample at time 0.
std::vector<float> from_time_zero(const pellix_testing::TimedAudio& audio)
{
    EXPECT_LT(std::abs(audio.start_seconds), 0.05);
    std::vector<float> samples = audio.samples;
    const auto shift = static_cast<std::ptrdiff_t>(std::lround(audio.start_seconds * rate));
    if (shift > 0)
        samples.insert(samples.begin(), static_cast<std::size_t>(shift), 0.0f);
    else
        samples.erase(samples.begin(), samples.begin() + std::min<std::ptrdiff_t>(-shift, std::ssize(samples)));
    return samples;
}

std::size_t at(double seconds)
{
    return static_cast<std::size_t>(seconds * rate);
}

std::string audio_part(const std::string& segments, const std::string& options,
    const std::string& kinds = R"(["system","microphone"])")
{
    return fmt::format(R"({{"segments":{},"trackKinds":{},{}}})", segments, kinds, options);
}

class ExportAudio : public ::testing::Test {
protected:
    // 4 s of a recording: picture, the system audio (a 1 kHz tone at -20 dBFS that is 3 kHz from
    // 1 s to 2 s), the microphone (a sentence said from 0.2 s) and a third track (500 Hz at
    // -26 dBFS) that the job's kinds do not name.
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<pellix_testing::ScratchFolder>();
        const auto speech = *s_files / "speech.wav";
        const auto said = pellix_testing::run_program(
            {"espeak-ng", "-v", "en-us", "-s", "170", "-w", speech.string(), "Testing one two three"});
        ASSERT_EQ(said.exit_code, 0) << said.errors;
        export_fixtures::make_movie({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=4", "-f", "lavfi", "-i",
            "aevalsrc=0.1414214*sin(2*PI*t*if(between(t\\,1\\,2)\\,3000\\,1000)):s=48000:d=4", "-i", speech.string(),
            "-f", "lavfi", "-i", "aevalsrc=0.0707107*sin(2*PI*500*t):s=48000:d=4", "-filter_complex",
            "[2:a]aresample=48000,volume=0.5,adelay=200,apad=whole_dur=4,atrim=end=4[mic]", "-map", "0:v", "-map",
            "1:a", "-map", "[mic]", "-map", "3:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-c:a", "pcm_f32le", (*s_files / "recording.mov").string()});
    }
    static void TearDownTestSuite() { s_files.reset(); }

    void SetUp() override
    {
        // The mixer's scratch folders go here, where the tests can see that none is left.
        const char* previous = std::getenv("TMPDIR");
        m_previous_tmpdir = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("TMPDIR", m_temporary.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_previous_tmpdir)
            ::setenv("TMPDIR", m_previous_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    static std::filesystem::path recording() { return *s_files / "recording.mov"; }

    JobSpec spec(const std::string& audio, int frames = 45) const
    {
        JobSpec job(recording().string(), (m_out / "out.mp4").string());
        job.width = 160;
        job.height = 120;
        job.times = export_fixtures::times_at(30, frames);
        job.audio = audio;
        return job;
    }

    static inline std::unique_ptr<pellix_testing::ScratchFolder> s_files;
    pellix_testing::ScratchFolder m_out;
    pellix_testing::ScratchFolder m_temporary;
    std::optional<std::string> m_previous_tmpdir;
};

// Kept: 0–1 s at speed 1 and 2–3 s at speed 2, so 1.5 s of output; the 3 kHz second is cut.
constexpr const char* edit = R"([{"startMs":0,"endMs":1000,"speed":1},{"startMs":2000,"endMs":3000,"speed":2}])";

TEST_F(ExportAudio, TheMixOfTheEditedTimelineIsTheMoviesSound)
{
    const std::vector<float> microphone_source = pellix_testing::decode_audio(recording(), 2);
    ASSERT_EQ(microphone_source.size(), 4U * rate);
    // The speech while the tone is cut out of the output: from 0.25 s to 0.95 s.
    const double speech_level = level_db(microphone_source, at(0.25), at(0.95));
    ASSERT_GT(speech_level, -40);

    struct Case {
        const char* name;
        std::string segments;
        std::string options;
        // Samples of sound the mix gives; none for no audio stream.
        std::optional<double> frames;
        std::function<void(const std::vector<float>&)> check;
        std::string kinds = R"(["system","microphone"])";
    };
    // Without the microphone's speech: the cut second's 3 kHz is nowhere in the output.
    const auto common = [](const std::vector<float>& out) {
        EXPECT_LT(tone_level_db(out, 0, out.size(), 3000), -70);
    };
    const Case cases[] = {
        {"every track, cut and sped up", edit, R"("systemVolume":1,"micVolume":1,"normalize":false,"reduceNoise":false)",
            1.5 * rate,
            [&](const std::vector<float>& out) {
                // Before the speech: the tone and the third track, which plays as system audio.
                EXPECT_NEAR(tone_level_db(out, 0, at(0.2), 1000), -20, 0.3);
                EXPECT_NEAR(tone_level_db(out, 0, at(0.2), 500), -26, 0.3);
                // At speed 2 the pitch is kept.
                EXPECT_NEAR(strongest_frequency(out, at(1.05), at(1.45), 900, 1100), 1000, 20);
                EXPECT_NEAR(strongest_frequency(out, at(1.05), at(1.45), 400, 600), 500, 10);
                // The speech is there on top of the tones, as loud as it was recorded.
                EXPECT_NEAR(residual_db(out, at(0.25), at(0.95), {1000, 500}), speech_level, 1);
                // Nothing of the cut second's 3 kHz where the speech is not.
                EXPECT_LT(tone_level_db(out, at(1.05), at(1.45), 3000), -70);
            }},
        {"the system audio at half, no microphone", edit,
            R"("systemVolume":0.5,"micVolume":0,"normalize":false,"reduceNoise":false)", 1.5 * rate,
            [&](const std::vector<float>& out) {
                common(out);
                EXPECT_NEAR(tone_level_db(out, at(0.25), at(0.95), 1000), -26, 0.3);
                EXPECT_NEAR(tone_level_db(out, at(0.25), at(0.95), 500), -32, 0.3);
                // Nothing but the two tones where the speech was.
                EXPECT_LT(residual_db(out, at(0.25), at(0.95), {1000, 500}), -60);
            }},
        {"the microphone alone", edit, R"("systemVolume":0,"micVolume":1,"normalize":false,"reduceNoise":false)",
            1.5 * rate,
            [&](const std::vector<float>& out) {
                EXPECT_NEAR(level_db(out, at(0.25), at(0.95)), speech_level, 0.5);
                // The kept part of the microphone at 2–3 s holds no speech.
                EXPECT_LT(level_db(out, at(1.05), at(1.45)), -70);
            }},
        {"levelled to -20 dBFS", edit, R"("systemVolume":1,"micVolume":0,"normalize":true,"reduceNoise":false)",
            1.5 * rate,
            [&](const std::vector<float>& out) {
                common(out);
                // The tone is at -20 already; the third track is raised by 1.995.
                EXPECT_NEAR(tone_level_db(out, at(0.25), at(0.95), 1000), -20, 0.3);
                EXPECT_NEAR(tone_level_db(out, at(0.25), at(0.95), 500), -20, 0.3);
            }},
        {"20 ms at speed 0 lasts 2 s", R"([{"startMs":500,"endMs":520,"speed":0}])",
            R"("systemVolume":1,"micVolume":0,"normalize":false,"reduceNoise":false)", 2.0 * rate,
            [&](const std::vector<float>& out) {
                EXPECT_NEAR(strongest_frequency(out, at(0.5), at(1.5), 900, 1100), 1000, 20);
            },
            // The third track as a microphone, so that only the tone plays.
            R"(["system","microphone","microphone"])"},
        {"20 ms at speed -1 lasts 2 s, as at the slowest speed", R"([{"startMs":500,"endMs":520,"speed":-1}])",
            R"("systemVolume":1,"micVolume":0,"normalize":false,"reduceNoise":false)", 2.0 * rate,
            [&](const std::vector<float>& out) {
                EXPECT_NEAR(strongest_frequency(out, at(0.5), at(1.5), 900, 1100), 1000, 20);
            },
            R"(["system","microphone","microphone"])"},
        {"a lead before the recording and a segment past its end are silence",
            R"([{"startMs":-200,"endMs":500,"speed":1},{"startMs":5000,"endMs":6000,"speed":2}])",
            R"("systemVolume":1,"micVolume":0,"normalize":false,"reduceNoise":false)", 1.2 * rate,
            [&](const std::vector<float>& out) {
                EXPECT_LT(level_db(out, 0, at(0.17)), -70);
                EXPECT_NEAR(tone_level_db(out, at(0.21), at(0.69), 1000), -20, 0.3);
                EXPECT_LT(level_db(out, at(0.73), out.size() - 1), -70);
            }},
        {"all volumes 0 and no extras", edit, R"("systemVolume":0,"micVolume":0,"normalize":true,"reduceNoise":true)",
            std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = exported(job_text(spec(audio_part(c.segments, c.options, c.kinds))));
        ASSERT_EQ(reply, (nlohmann::json{{"path", (m_out / "out.mp4").string()}, {"warnings", nlohmann::json::array()}}));
        const auto probe = export_fixtures::full_probe(m_out / "out.mp4");
        if (!c.frames) {
            EXPECT_EQ(probe["streams"].size(), 1U);
            continue;
        }
        ASSERT_EQ(probe["streams"].size(), 2U);
        const auto& audio = probe["streams"][1];
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "48000");
        EXPECT_EQ(audio["channels"], 2);
        const auto decoded = from_time_zero(pellix_testing::decode_timed_audio(m_out / "out.mp4", 1));
        EXPECT_NEAR(static_cast<double>(decoded.size()), *c.frames, aac_frame);
        ASSERT_GE(decoded.size(), static_cast<std::size_t>(*c.frames - aac_frame));
        c.check(decoded);
        EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
    }
}

// Levelling bounds its gain to 0.3–4 and counts only the samples above the gate: five mono tracks
// of a 4 s recording, each with a tone whose gain in the export is known.
TEST_F(ExportAudio, LevellingIsBoundedAndLeavesATrackOfTooFewLoudSamplesAsItIs)
{
    const auto movie = m_out / "levels.mov";
    // 6 kHz from phase pi/8, 4 kHz from pi/12 and 3 kHz from pi/16 never come near zero between
    // samples, so every sample of them is above the gate: the first has exactly 48,000 of them,
    // the second 48,001, and the third's gated level is its level, -26 dBFS.
    export_fixtures::make_movie({"-f", "lavfi", "-i", "color=c=gray:s=160x120:r=30:d=4", "-f", "lavfi", "-i",
        "aevalsrc=0.01414214*sin(2*PI*1000*t):s=48000:d=4", "-f", "lavfi", "-i",
        "aevalsrc=0.7952707*sin(2*PI*2000*t):s=48000:d=4", "-f", "lavfi", "-i",
        "aevalsrc=0.01*sin(2*PI*6000*t+PI/8)*between(n\\,48000\\,95999):s=48000:d=4", "-f", "lavfi", "-i",
        "aevalsrc=0.02*sin(2*PI*4000*t+PI/12)*between(n\\,96000\\,144000):s=48000:d=4", "-f", "lavfi", "-i",
        "aevalsrc=0.07079458*sin(2*PI*3000*t+PI/16):s=48000:d=4", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map",
        "3:a", "-map", "4:a", "-map", "5:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
        "pcm_f32le", movie.string()});
    JobSpec job(movie.string(), (m_out / "levels.mp4").string());
    job.width = 160;
    job.height = 120;
    job.times = export_fixtures::times_at(30, 120);
    job.audio = audio_part(R"([{"startMs":0,"endMs":4000,"speed":1}])",
        R"("systemVolume":1,"micVolume":1,"normalize":true,"reduceNoise":false)");
    const auto reply = exported(job_text(job));
    ASSERT_EQ(reply, (nlohmann::json{{"path", (m_out / "levels.mp4").string()}, {"warnings", nlohmann::json::array()}}));

    std::vector<std::vector<float>> sources;
    for (int stream = 1; stream <= 5; ++stream)
        sources.push_back(pellix_testing::decode_audio(movie, stream));
    const auto left = from_time_zero(pellix_testing::decode_timed_audio(m_out / "levels.mp4", 1, 0));
    const auto right = from_time_zero(pellix_testing::decode_timed_audio(m_out / "levels.mp4", 1, 1));
    ASSERT_GE(left.size(), at(3.5));
    ASSERT_EQ(right.size(), left.size());
    struct Tone {
        const char* name;
        int source;
        double hertz;
        double from;
        double to;
        // The gain levelling gives the track, in decibels.
        double gain_db;
    };
    const Tone tones[] = {
        // Gated, the -40 dBFS tone would need more than x4.
        {"-40 dBFS raised by the most, x4.0", 0, 1000, 0.5, 3.5, 20 * std::log10(4.0)},
        // The microphone, -5 dBFS, would need less than x0.3.
        {"-5 dBFS lowered by the most, x0.3", 1, 2000, 0.5, 3.5, 20 * std::log10(0.3)},
        {"48,000 loud samples: x1", 2, 6000, 1.1, 1.9, 0},
        {"48,001 loud samples: levelled (x4.0)", 3, 4000, 2.1, 2.9, 20 * std::log10(4.0)},
        {"-26 dBFS raised to -20, x1.995", 4, 3000, 0.5, 3.5, 6},
    };
    for (const Tone& tone : tones) {
        SCOPED_TRACE(tone.name);
        const double recorded = tone_level_db(sources[tone.source], at(tone.from), at(tone.to), tone.hertz);
        // A mono track sounds the same in both channels.
        EXPECT_NEAR(tone_level_db(left, at(tone.from), at(tone.to), tone.hertz), recorded + tone.gain_db, 0.1);
        EXPECT_NEAR(tone_level_db(right, at(tone.from), at(tone.to), tone.hertz), recorded + tone.gain_db, 0.1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
}

TEST_F(ExportAudio, ClicksSoundAtTheirOutputTimesAndBadMusicLeavesThemWithAWarning)
{
    const auto not_music = *s_files / "notes.mp3";
    pellix_testing::write_content(not_music, "these are no notes");
    const auto job = job_text(spec(audio_part(edit,
        fmt::format(R"("systemVolume":0,"micVolume":0,"normalize":false,"reduceNoise":false,"durationMs":1500,)"
                    R"("clicks":[300,1200.5],"music":{{"path":{},"volume":0.5,"duckGains":[]}})",
            nlohmann::json(not_music.string()).dump()))));
    const auto reply = exported(job);
    ASSERT_FALSE(reply.contains("error")) << reply.dump();
    ASSERT_EQ(reply["warnings"].size(), 1U) << reply.dump();
    EXPECT_TRUE(reply["warnings"][0].get<std::string>().starts_with("The music was left out: ")) << reply.dump();
    const auto decoded = pellix_testing::decode_timed_audio(m_out / "out.mp4", 1);
    EXPECT_LT(std::abs(decoded.start_seconds), 0.05);
    // The extras last trunc(1500 / 1000 · 48000) + 1 frames.
    EXPECT_NEAR(static_cast<double>(decoded.samples.size()), 72'001, aac_frame);
    const auto found = onsets(decoded, 0.05f);
    ASSERT_EQ(found.size(), 2U);
    EXPECT_NEAR(found[0], 0.300, 0.001);
    EXPECT_NEAR(found[1], 1.2005, 0.001);
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
}

// The microphone's clean-up in a real export of a call: the far voice comes back into the
// microphone, and the stages' files go with the export whatever its outcome.
TEST_F(ExportAudio, EchoRemovalTakesTheFarVoiceOutOfTheMicrophoneAndLeavesNoFile)
{
    namespace mixing = pellix_bridge::mixer::testing;
    // Made before the temporary folder was moved, like the output's.
    const pellix_testing::ScratchFolder& files = m_out;
    const auto scene = mixing::make_echo_scene(files.path());
    const auto system = mixing::write_track(files / "system.mka", scene.system);
    const auto microphone = mixing::write_track(files / "microphone.mka", scene.microphone);
    const auto call = files / "call.mov";
    const double seconds = static_cast<double>(scene.microphone.size()) / rate;
    export_fixtures::make_movie({"-f", "lavfi", "-i", fmt::format("color=c=gray:s=160x120:r=10:d={}", seconds), "-i",
        system.path.string(), "-i", microphone.path.string(), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v",
        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_f32le", call.string()});
    const auto segments = fmt::format(R"([{{"startMs":0,"endMs":{},"speed":1}}])", scene.microphone.size() / 48);
    const auto job_of = [&](const std::string& options) {
        JobSpec job(call.string(), (m_out / "call.mp4").string());
        job.width = 160;
        job.height = 120;
        job.fps = 10;
        job.times = export_fixtures::times_at(10, static_cast<int>(seconds * 10));
        job.audio = audio_part(segments, options);
        return job_text(job);
    };
    const std::string plain_options = R"("systemVolume":0,"micVolume":1,"normalize":false,"reduceNoise":false)";
    const std::string cleaned_options = plain_options + R"(,"echoCancellation":true)";

    struct Outcome {
        nlohmann::json reply;
        std::vector<float> microphone;
    };
    const auto export_with = [&](const std::string& options) {
        Outcome outcome{exported(job_of(options)), {}};
        outcome.microphone = from_time_zero(pellix_testing::decode_timed_audio(m_out / "call.mp4", 1));
        EXPECT_NEAR(static_cast<double>(outcome.microphone.size()), static_cast<double>(scene.microphone.size()), aac_frame);
        return outcome;
    };
    const Outcome plain = export_with(plain_options);
    const Outcome cleaned = export_with(cleaned_options);
    EXPECT_EQ(cleaned.reply["warnings"], nlohmann::json::array()) << cleaned.reply.dump();
    EXPECT_LT(mixing::echo_only_erle(scene, plain.microphone), 1);
    EXPECT_GE(mixing::echo_only_erle(scene, cleaned.microphone), 15.0);
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));

    // Cancelled half way, after the stage wrote its file: no scratch folder stays.
    EXPECT_EQ(exported(job_of(cleaned_options), 100), (nlohmann::json{{"error", "Export cancelled."}}));
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
}

} // namespace
