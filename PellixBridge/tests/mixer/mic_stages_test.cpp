#include "mixer/mic_stages.hpp"

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mic_audio.hpp"

namespace pellix_bridge::mixer {
namespace {

using testing::energy;

constexpr std::size_t rate = 48'000;

void place(std::vector<float>& track, const std::vector<float>& sound, std::size_t at, float gain = 1.0f)
{
    if (track.size() < at + sound.size())
        track.resize(at + sound.size(), 0.0f);
    for (std::size_t i = 0; i < sound.size(); ++i)
        track[at + i] += gain * sound[i];
}

std::set<std::string> stage_files(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool named_for(const AudioTrackRef& track, const std::string& role)
{
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.mka");
    auto name = track.file.filename().string();
    auto prefix = "pellix-" + role + "-";
    return name.starts_with(prefix) && std::regex_match(name.substr(prefix.size()), uuid);
}

// A call: the far voice comes back through the speakers into the microphone, at half its level
// and 200 ms late, while the near voice speaks now and then.
struct EchoScene {
    std::vector<float> system;
    std::vector<float> near;
    std::vector<float> microphone;
};

EchoScene make_echo_scene(const std::filesystem::path& folder)
{
    EchoScene scene;
    const char* far_lines[] = {
        "Good morning everyone, thank you for joining the call today.",
        "Let us start with the numbers for the last quarter, which look better than expected.",
        "The team shipped three releases and fixed most of the reported problems.",
        "Next week we will talk about the plans for the summer and the new office.",
        "Please send me your questions before Friday so that I can prepare the answers.",
    };
    std::size_t at = 0;
    for (const char* line : far_lines) {
        auto said = testing::spoken(line, "en-us+f3", folder);
        testing::scale_to_peak(said, 0.6f);
        place(scene.system, said, at);
        at += said.size() + rate / 2;
    }
    scene.system.resize(at, 0.0f);
    scene.near.assign(scene.system.size(), 0.0f);
    auto reply = testing::spoken("Yes, that sounds right to me.", "en-us+m3", folder);
    testing::scale_to_peak(reply, 0.4f);
    place(scene.near, reply, 7 * rate);
    place(scene.near, reply, 16 * rate);
    scene.near.resize(scene.system.size());
    scene.microphone = scene.near;
    for (std::size_t i = 9'600; i < scene.microphone.size(); ++i)
        scene.microphone[i] += 0.5f * scene.system[i - 9'600];
    return scene;
}

// Echo return loss enhancement over the 100 ms windows after the first 5 s in which only the echo
// sounds.
double echo_only_erle(const EchoScene& scene, const std::vector<float>& out)
{
    constexpr std::size_t window = rate / 10;
    double before = 0;
    double after = 0;
    for (std::size_t start = 5 * rate; start + window <= out.size(); start += window) {
        auto near = std::span<const float>(scene.near).subspan(start, window);
        auto microphone = std::span<const float>(scene.microphone).subspan(start, window);
        if (energy(near) > 0 || energy(microphone) < 1e-4 * window)
            continue;
        before += energy(microphone);
        after += energy(std::span<const float>(out).subspan(start, window));
    }
    EXPECT_GT(before, 0);
    return 10 * std::log10(before / after);
}

TEST(RemoveEcho, CancelsTheFarVoiceInARealCall)
{
    pellix_testing::ScratchFolder folder;
    auto scene = make_echo_scene(folder.path());
    auto microphone = testing::write_track(folder / "microphone.mka", scene.microphone);
    auto system = testing::write_track(folder / "system.mka", scene.system);
    auto result = remove_echo(microphone, system, folder.path());
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_TRUE(named_for(*result, "mic-aec"));
    auto out = testing::read_track(*result);
    ASSERT_EQ(out.size(), scene.microphone.size());
    auto erle = echo_only_erle(scene, out);
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GE(erle, 15.0);
}

// A reference that ends first counts as silent from there; the echo-free track keeps the
// microphone's length whatever the reference's.
TEST(RemoveEcho, KeepsTheMicrophonesLength)
{
    pellix_testing::ScratchFolder folder;
    std::vector<float> samples(2 * rate + 1'234);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(0.05 * i) * std::sin(0.0007 * i));
    auto microphone = testing::write_track(folder / "microphone.mka", samples);
    for (std::size_t reference_length : {std::size_t{1}, std::size_t{rate / 3}, samples.size() + rate}) {
        SCOPED_TRACE(reference_length);
        std::vector<float> reference(reference_length, 0.2f);
        auto system = testing::write_track(folder / ("system-" + std::to_string(reference_length) + ".mka"), reference);
        auto result = remove_echo(microphone, system, folder.path());
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(testing::read_track(*result).size(), samples.size());
    }
}

enum Stage : unsigned { Echo = 1, Noise = 2, Voice = 4, WithReference = 8 };

MicCleanupRequest asked(unsigned stages, NoiseFilter filter = {})
{
    MicCleanupRequest request;
    request.echo_cancellation = (stages & Echo) != 0;
    request.reduce_noise = (stages & Noise) != 0;
    request.voice_mode = (stages & Voice) != 0;
    if ((stages & WithReference) != 0)
        request.reference = AudioTrackRef{};
    request.noise_filter = std::move(filter);
    return request;
}

TEST(CleanMicrophone, RunsTheStagesAskedForAndWarnsForThoseThatFail)
{
    const NoiseFilter stuck{"atrim", "start_sample=1000000000"};
    const NoiseFilter missing{"pellix-no-such-filter", ""};
    struct Case {
        const char* name;
        MicCleanupRequest request;
        // The role of the file played in the end; empty: the microphone as it was.
        std::string played;
        std::set<std::string> roles_written;
        std::vector<std::string> warnings;
        bool levelled;
    };
    const Case cases[] = {
        {"nothing asked", asked(0), "", {}, {}, false},
        {"noise reduction", asked(Noise), "mic-clean", {"mic-clean"}, {}, false},
        // Voice mode brings noise reduction and levelling with it.
        {"voice mode alone", asked(Voice), "mic-voice", {"mic-clean", "mic-voice"}, {}, true},
        {"echo removal without a system track", asked(Echo), "", {}, {}, false},
        {"all three", asked(Echo | Noise | Voice | WithReference),
            "mic-voice", {"mic-aec", "mic-clean", "mic-voice"}, {}, true},
        // Failures leave the track as it was and say why.
        {"a noise reducer that never gives anything", asked(Noise, stuck), "", {},
            {"Noise reduction was skipped: voice isolation failed"}, false},
        {"no noise reducer", asked(Noise, missing), "", {},
            {"Noise reduction was skipped: noise reduction is not available"}, false},
        {"voice mode after failed noise reduction", asked(Voice, stuck), "mic-voice",
            {"mic-voice"}, {"Noise reduction was skipped: voice isolation failed"}, true},
    };
    pellix_testing::ScratchFolder inputs;
    std::vector<float> samples(rate * 3 / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * static_cast<float>(std::sin(0.031 * i));
    auto microphone = testing::write_track(inputs / "microphone.mka", samples);
    auto system = testing::write_track(inputs / "system.mka", samples);
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder folder;
        if (c.request.reference)
            c.request.reference = system;
        auto cleanup = clean_microphone(microphone, c.request, folder.path());
        EXPECT_EQ(cleanup.warnings, c.warnings);
        EXPECT_EQ(cleanup.force_levelling, c.levelled);
        if (c.played.empty())
            EXPECT_EQ(cleanup.track, microphone);
        else
            EXPECT_TRUE(named_for(cleanup.track, c.played)) << cleanup.track.file;
        std::set<std::string> roles;
        for (const auto& name : stage_files(folder.path()))
            roles.insert(name.substr(std::string("pellix-").size(), name.size() - std::string("pellix-").size() - 41));
        EXPECT_EQ(roles, c.roles_written);
        EXPECT_EQ(testing::read_track(cleanup.track).size(), samples.size());
    }
}

TEST(CleanMicrophone, AnUnreadableReferenceSkipsEchoRemoval)
{
    pellix_testing::ScratchFolder folder;
    auto microphone = testing::write_track(folder / "microphone.mka", std::vector<float>(rate, 0.1f));
    auto request = asked(Echo);
    request.reference = AudioTrackRef{folder / "gone.mka", 0};
    auto cleanup = clean_microphone(microphone, request, folder.path());
    ASSERT_EQ(cleanup.warnings.size(), 1u);
    EXPECT_TRUE(cleanup.warnings[0].starts_with("Echo removal was skipped: ")) << cleanup.warnings[0];
    EXPECT_EQ(cleanup.track, microphone);
}

} // namespace
} // namespace pellix_bridge::mixer
