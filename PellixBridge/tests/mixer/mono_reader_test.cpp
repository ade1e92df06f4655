/*
 * Reads tracks back as mono samples and compares them with known content: block sizes, a delay in
 * front, exact values and failures to open. The tests build small tracks in a scratch folder, with
 * the ffmpeg command line or the track writer from the shared helpers. Each reader is declared
 * after the folder its file is in, so it is destroyed first.
 */
#include "mixer/mono_reader.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "mic_audio.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/media_check.hpp"

namespace pellix_bridge::mixer {
namespace {

// 100,000 samples of a 48 kHz sine, losslessly, made by the ffmpeg command line.
TrackFile sine_track(const pellix_testing::ScratchFolder& folder)
{
    auto file = folder / "sine.mka";
    // Three seconds at 48 kHz are 144,000 samples; atrim cuts them to exactly 100,000.
    auto made = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-af",
        "atrim=end_sample=100000", "-c:a", "pcm_f32le", file.string()});
    EXPECT_EQ(made, "");
    return {file, 0};
}

// Reads five times whatever comes back, so the sizes also show what follows the end. A failed read
// is reported and counts as 0.
std::vector<std::size_t> block_sizes(MonoReader& reader, std::size_t count)
{
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 5; ++i) {
        auto block = reader.read(count);
        EXPECT_TRUE(block);
        sizes.push_back(block ? block->size() : 0);
    }
    return sizes;
}

TEST(MonoReader, HandsOutExactCountsThenNothing)
{
    pellix_testing::ScratchFolder folder;
    auto track = sine_track(folder);
    auto reader = MonoReader::open(track);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ(block_sizes(*reader, 48'000), (std::vector<std::size_t>{48'000, 48'000, 4'000, 0, 0}));
}

TEST(MonoReader, PutsTheDelayInFrontAsZeros)
{
    pellix_testing::ScratchFolder folder;
    auto track = sine_track(folder);
    const auto plain = testing::read_track(track);
    auto reader = MonoReader::open(track, 1'000);
    ASSERT_TRUE(reader) << reader.error().display();
    // Asks for exactly the delay, so the sound has to begin with the first sample of the next
    // read.
    auto head = reader->read(1'000);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, std::vector<float>(1'000, 0.0f));
    std::vector<float> rest;
    while (true) {
        auto block = reader->read(30'000);
        ASSERT_TRUE(block);
        if (block->empty())
            break;
        rest.insert(rest.end(), block->begin(), block->end());
    }
    EXPECT_EQ(rest, plain);
    // Without this, the comparison above would also hold for two empty tracks.
    EXPECT_EQ(plain.size(), 100'000u);
}

// What the stages write, the reader gives back sample for sample.
TEST(MonoReader, ReadsBackWhatTheStagesWrite)
{
    pellix_testing::ScratchFolder folder;
    // About 1.46 s at 48 kHz, which gives one full packet at 0 and a partly filled one at 1
    // second.
    std::vector<float> samples(70'001);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 1'000) / 1'000.0f - 0.5f;
    auto track = testing::write_track(folder / "written.mka", samples);
    EXPECT_EQ(testing::read_track(track), samples);
    // One long block goes into the file a second at a time, so readers decode small frames.
    EXPECT_EQ(pellix_testing::packet_times(track.path, 0), (std::vector<double>{0, 1}));
}

TEST(MonoReader, FailsForWhatItCannotRead)
{
    pellix_testing::ScratchFolder folder;
    auto track = sine_track(folder);
    EXPECT_FALSE(MonoReader::open({folder / "missing.mka", 0}));
    // The file holds a single track, number 0, so number 1 names none.
    EXPECT_FALSE(MonoReader::open({track.path, 1}));
}

} // namespace
} // namespace pellix_bridge::mixer
