/*
 * Tests the microphone stages (echo removal, noise reduction and voice polishing) first on track
 * files directly and then inside the mixer. The direct tests write tracks, run a stage with a
 * scratch folder and read back the file it names. The mixer tests play a synthetic call with and
 * without a stage and compare the two outputs, the warnings and the files seen while the mixer
 * lived. Once a mixer is gone, its temporary folder must be empty.
 */
#include "mixer/mic_stages.hpp"

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "echo_scene.hpp"
#include "mic_audio.hpp"
#include "mixer/audio_mixer.hpp"
#include "mix_fixtures.hpp"

namespace pellix_bridge::mixer {
namespace {

using testing::EchoScene;
using testing::echo_only_erle;
using testing::make_echo_scene;

constexpr std::size_t rate = 48'000;

std::set<std::string> stage_files(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Accepts `pellix-<role>-` followed by an upper-case version 4 UUID and `.mka`: the third group
// starts with 4 and the fourth with 8, 9, A or B. The prefix is checked first because substr
// throws when its start lies past the end of the name.
bool named_for(const TrackFile& track, const std::string& role)
{
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.mka");
    auto name = track.path.filename().string();
    auto prefix = "pellix-" + role + "-";
    return name.starts_with(prefix) && std::regex_match(name.substr(prefix.size()), uuid);
}

// Makes the mixer's own ScratchFolder inside the test's folder. Callers declare the test's folder
// first, so the inner one is destroyed before the folder that holds it.
ScratchFolder scratch_in(const pellix_testing::ScratchFolder& folder)
{
    auto scratch = ScratchFolder::create(folder.path());
    EXPECT_TRUE(scratch) << scratch.error().display();
    return std::move(*scratch);
}

TEST(RemoveEcho, CancelsTheFarVoiceInARealCall)
{
    pellix_testing::ScratchFolder folder;
    auto scene = make_echo_scene(folder.path());
    auto microphone = testing::write_track(folder / "microphone.mka", scene.microphone);
    auto system = testing::write_track(folder / "system.mka", scene.system);
    auto scratch = scratch_in(folder);
    auto result = remove_echo(microphone, system, scratch);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_TRUE(named_for(*result, "mic-aec"));
    auto out = testing::read_track(*result);
    ASSERT_EQ(out.size(), scene.microphone.size());
    // 15 dB means that at most about 3% of the echo's energy is left in the windows where the near
    // voice is silent.
    EXPECT_GE(echo_only_erle(scene, out), 15.0);
}

// A reference that ends first counts as silent from there; the echo-free track keeps the
// microphone's length whatever the reference's.
TEST(RemoveEcho, KeepsTheMicrophonesLength)
{
    pellix_testing::ScratchFolder folder;
    auto scratch = scratch_in(folder);
    // 97,234 samples, which is not a multiple of 512, so the end of the track falls inside one of
    // the canceller's blocks.
    std::vector<float> samples(2 * rate + 1'234);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * i) * std::sin(0.0007 * i));
    auto microphone = testing::write_track(folder / "microphone.mka", samples);
    // References of one sample, of 16,000 (a third of a second) and of 145,234, a second longer
    // than the microphone.
    for (std::size_t reference_length : {std::size_t{1}, std::size_t{rate / 3}, samples.size() + rate}) {
        SCOPED_TRACE(reference_length);
        std::vector<float> reference(reference_length, 0.2f);
        auto system = testing::write_track(folder / ("system-" + std::to_string(reference_length) + ".mka"), reference);
        auto result = remove_echo(microphone, system, scratch);
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(testing::read_track(*result).size(), samples.size());
    }
}

TEST(MicStages, KeepTheLengthAndNameTheirFiles)
{
    pellix_testing::ScratchFolder folder;
    auto scratch = scratch_in(folder);
    // 48,777 samples is no multiple of 480 or 512, so a stage that dropped or padded a partial
    // block of such a size would change the length.
    std::vector<float> samples(rate + 777);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * static_cast<float>(std::sin(0.031 * i));
    auto microphone = testing::write_track(folder / "microphone.mka", samples);
    struct Case {
        const char* role;
        StageOutcome outcome;
    };
    // The stages run here, while the array is built, and each takes the original microphone, not
    // the result of the one before. Echo removal gets the microphone as its own reference, which
    // is enough because only lengths and names are checked.
    Case cases[] = {
        {"mic-aec", remove_echo(microphone, microphone, scratch)},
        {"mic-clean", reduce_noise(microphone, scratch)},
        {"mic-voice", polish_voice(microphone, scratch)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.role);
        ASSERT_TRUE(c.outcome) << c.outcome.error().display();
        EXPECT_TRUE(named_for(*c.outcome, c.role)) << c.outcome->path;
        EXPECT_EQ(testing::read_track(*c.outcome).size(), samples.size());
    }
}

// The stages in the mixer's slots, on a movie with the system audio and the microphone of a call.
class StagesInTheMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scene = make_echo_scene(m_files.path());
        auto system = testing::write_track(m_files / "system.mka", m_scene.system);
        auto microphone = testing::write_track(m_files / "microphone.mka", m_scene.microphone);
        // Copies both tracks into one file without encoding them again. The system audio is mapped
        // first and the microphone second, the order that track_kinds in request() relies on.
        auto joined = pellix_testing::run_ffmpeg({"-i", system.path.string(), "-i", microphone.path.string(), "-map", "0:a",
            "-map", "1:a", "-c", "copy", (m_files / "call.mka").string()});
        ASSERT_EQ(joined, "");
    }

    // The microphone alone, as the mix plays it.
    MixRequest request() const
    {
        MixRequest r;
        r.media = m_files / "call.mka";
        // 48 samples make a millisecond; the integer division drops a last part of one.
        r.segments = {{.start_ms = 0, .end_ms = double(m_scene.microphone.size() / 48), .speed = 1}};
        r.track_kinds = {"system", "microphone"};
        // Mutes the system audio in the output, while its track stays in the request for echo
        // removal to use as reference.
        r.system_volume = 0;
        return r;
    }

    struct Mixed {
        std::vector<float> samples;
        std::vector<std::string> warnings;
        // Roles of the files in the scratch folder while the mixer lived.
        std::set<std::string> roles;
    };

    // Prepares a mixer, notes its warnings and stage files, and plays it to the end. The mixer is
    // destroyed on return, so callers can check right afterwards that nothing is left in the
    // temporary folder.
    Mixed mix(const MixRequest& r, MicStages stages = installed_mic_stages())
    {
        Mixed mixed;
        auto mixer = AudioMixer::prepare(
            r, MixerSetup{.stages = std::move(stages), .random = seeded_random_source(1), .temporary_folder = m_temporary.path()});
        EXPECT_TRUE(mixer) << mixer.error().display();
        if (!mixer || !*mixer)
            return mixed;
        mixed.warnings = (*mixer)->warnings();
        // Has to run while the mixer lives, as its files go with it. A name is "pellix-" (7
        // characters), the role, then "-", a 36-character UUID and ".mka" (41 together); cutting
        // both ends leaves the role, such as "mic-aec".
        for (const auto& scratch : std::filesystem::directory_iterator(m_temporary.path()))
            for (const auto& name : stage_files(scratch.path()))
                mixed.roles.insert(name.substr(7, name.size() - 7 - 41));
        mixed.samples = testing::read_all(**mixer, 4'096);
        return mixed;
    }

    pellix_testing::ScratchFolder m_files;
    // Kept apart from m_files, so that whatever is found in here was put there by the mixer.
    pellix_testing::ScratchFolder m_temporary;
    EchoScene m_scene;
};

TEST_F(StagesInTheMixer, RemoveTheFarVoiceAndLeaveNoFileBehind)
{
    auto r = request();
    auto plain = mix(r);
    r.echo_cancellation = true;
    auto cleaned = mix(r);
    EXPECT_EQ(cleaned.warnings, std::vector<std::string>{});
    EXPECT_EQ(cleaned.roles, std::set<std::string>{"mic-aec"});
    ASSERT_EQ(cleaned.samples.size(), plain.samples.size());
    // The plain mix must show almost no reduction, which proves that the later 15 dB come from the
    // stage and not from the mix or the measurement. The stride of mix_channels picks one channel
    // out of the interleaved output to set against the mono scene.
    EXPECT_LT(echo_only_erle(m_scene, plain.samples, mix_channels), 0.5);
    EXPECT_GE(echo_only_erle(m_scene, cleaned.samples, mix_channels), 15.0);
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
}

TEST_F(StagesInTheMixer, VoiceModeBringsNoiseReductionAndAFailedStageKeepsTheTrack)
{
    auto r = request();
    auto plain = mix(r);

    // Noise reduction is not asked for in this request, yet its file must appear beside the voice
    // stage's.
    r.voice_mode = true;
    auto voiced = mix(r);
    EXPECT_EQ(voiced.warnings, std::vector<std::string>{});
    EXPECT_EQ(voiced.roles, (std::set<std::string>{"mic-clean", "mic-voice"}));
    EXPECT_EQ(voiced.samples.size(), plain.samples.size());

    r.voice_mode = false;
    r.reduce_noise = true;
    auto stages = installed_mic_stages();
    // Replaces just the noise stage; the others stay as installed. The filter skips the first
    // 1,000,000,000 samples, nearly six hours at 48 kHz, so this short call yields no output and
    // the stage must report failure.
    stages.reduce_noise = [](const TrackFile& microphone, ScratchFolder& scratch) {
        // A filter that takes every sample and gives nothing back.
        return reduce_noise(microphone, scratch, NoiseFilter{"atrim", "start_sample=1000000000"});
    };
    auto failed = mix(r, std::move(stages));
    EXPECT_EQ(failed.warnings, std::vector<std::string>{"Noise reduction was skipped: voice isolation failed"});
    // Exact equality: after the failure the mix plays the untouched microphone, and the warning is
    // the only trace.
    EXPECT_EQ(failed.samples, plain.samples);
    EXPECT_TRUE(std::filesystem::is_empty(m_temporary.path()));
}

} // namespace
} // namespace pellix_bridge::mixer
