/*
 * Tests the source that plays clicks and looping music alongside a mix, covering its length, click
 * placement, looping, gain and the handling of unreadable music. The helpers build a request,
 * prepare a source from it with a seeded random source and read it out as interleaved samples. The
 * seed decides the click's noise, so a test that passes the same seed to synthesize_click gets the
 * very click the source plays and can compare sample by sample. Music tests use files whose sample
 * values reveal the frame or the gain applied.
 */
#include "mixer/extras_source.hpp"

#include <sys/stat.h>

#include "mix_fixtures.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_bridge::mixer {
namespace {

using testing::make_tracks;
using testing::read_all;

// 30 ms at 48,000 frames per second.
constexpr std::size_t click_frames = 1440;

ExtrasRequest request_of(std::optional<double> duration_ms, std::vector<double> clicks_ms,
    std::optional<MusicRequest> music = std::nullopt)
{
    return ExtrasRequest{.duration_ms = duration_ms, .clicks_ms = std::move(clicks_ms), .music = std::move(music)};
}

MusicRequest music_of(std::filesystem::path path, double volume = 1, std::vector<double> duck_gains = {})
{
    return MusicRequest{.path = std::move(path), .volume = volume, .duck_gains = std::move(duck_gains)};
}

// For requests that must give a source and no warning; tests that expect either to be otherwise
// call prepare themselves. A `music_memory` of 0 makes the source read the music again on each
// loop instead of keeping it in memory.
ExtrasSource prepared(const ExtrasRequest& request, std::uint64_t seed = 7, std::uint64_t music_memory = music_memory_frames)
{
    PreparedExtras extras = ExtrasSource::prepare(request, seeded_random_source(seed), music_memory);
    EXPECT_FALSE(extras.warning) << *extras.warning;
    EXPECT_TRUE(extras.extras);
    return std::move(*extras.extras);
}

// Samples are interleaved by frame, so the first channel of a frame sits at frame × mix_channels
// and the second right after it.
float left(const std::vector<float>& samples, std::size_t frame)
{
    return samples[frame * mix_channels];
}

TEST(Extras, LastTheTruncatedLengthPlusOneFrameAndOnlyWithSomethingToPlay)
{
    struct Case {
        const char* name;
        ExtrasRequest request;
        std::optional<std::uint64_t> frames;
    };
    // 1000 ms is 48,000 frames, plus one. 0.03 ms is 1.44 frames, cut to 1, plus one gives 2.
    const Case cases[] = {
        {"a second", request_of(1000, {0}), 48'001},
        {"a part of a frame is cut", request_of(0.03, {0}), 2},
        // No extras: nothing to play, or no length.
        {"no clicks, no music", request_of(1000, {}), std::nullopt},
        {"no length", request_of(std::nullopt, {0}), std::nullopt},
        {"zero length", request_of(0, {0}), std::nullopt},
        {"negative length", request_of(-5, {0}), std::nullopt},
        {"not a number", request_of(std::nan(""), {0}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedExtras extras = ExtrasSource::prepare(c.request, seeded_random_source(1));
        // Having nothing to play is a normal outcome and brings no warning.
        EXPECT_FALSE(extras.warning);
        // Stops the test on a mismatch, so the lines below dereference the source only when it
        // exists.
        ASSERT_EQ(extras.extras.has_value(), c.frames.has_value());
        if (!c.frames)
            continue;
        EXPECT_EQ(extras.extras->frames(), *c.frames);
        EXPECT_EQ(read_all(*extras.extras).size(), *c.frames * mix_channels);
    }
}

TEST(Extras, ClicksStartAtTheirFrameLoseWhatLiesOutsideAndAdd)
{
    // Seed 7 is the default of `prepared`, which makes this the same click that the sources below
    // play.
    const std::vector<float> click = synthesize_click(mix_rate, seeded_random_source(7));
    ASSERT_EQ(click.size(), click_frames);
    struct Case {
        const char* name;
        std::vector<double> clicks;
        // Frame of the first click sample kept, the click sample it holds, how many are kept.
        std::size_t frame;
        std::size_t click_offset;
        std::size_t kept;
    };
    // -10 ms is frame -480, so the click is heard from its sample 480 and 1440 - 480 = 960 remain.
    // 990 ms is frame 47,520, leaving 48,001 - 47,520 = 481. 500.01 ms is frame 24,000.48, cut to
    // 24,000. -1e300 lies far outside the range of an integer frame number and must still give
    // plain silence.
    const Case cases[] = {
        {"at 0 ms", {0}, 0, 0, click_frames},
        {"at -10 ms only its last 960 samples", {-10}, 0, 480, 960},
        {"at 990 ms its first 481 samples", {990}, 47'520, 0, 481},
        {"at 500.01 ms from the truncated frame", {500.01}, 24'000, 0, click_frames},
        {"beyond the end nothing", {1000.1}, 48'001, 0, 0},
        {"long before the start nothing", {-1e300}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrasSource extras = prepared(request_of(1000, c.clicks));
        const std::vector<float> samples = read_all(extras);
        for (std::size_t frame = 0; frame < 48'001; ++frame) {
            // The click index is computed only inside this range, where frame - c.frame cannot go
            // below zero. The comparison is exact because a lone click is played at its own level.
            const bool inside = frame >= c.frame && frame < c.frame + c.kept;
            const float expected = inside ? click[c.click_offset + frame - c.frame] : 0.0f;
            ASSERT_EQ(left(samples, frame), expected) << frame;
            ASSERT_EQ(samples[frame * mix_channels + 1], expected) << frame;
        }
    }
    // Two clicks 10 ms apart (given out of order) overlap for 20 ms and add there.
    ExtrasSource two = prepared(request_of(1000, {110, 100}));
    const std::vector<float> samples = read_all(two);
    // The clicks begin at frames 4,800 and 5,280, so the pair spans 1440 + 480 = 1,920 frames.
    // Where they overlap the samples are added without clipping or scaling, and a sum of two
    // floats is the same in either order, so the unsorted request does not matter.
    for (std::size_t k = 0; k < click_frames + 480; ++k) {
        const float first = k < click_frames ? click[k] : 0.0f;
        const float second = k >= 480 ? click[k - 480] : 0.0f;
        ASSERT_EQ(left(samples, 4800 + k), first + second) << k;
    }
}

TEST(Extras, OneSeedGivesOneNoiseAndTwoSeedsDiffer)
{
    const auto noise_of = [](std::uint64_t seed) { return synthesize_click(mix_rate, seeded_random_source(seed)); };
    EXPECT_EQ(noise_of(3), noise_of(3));
    EXPECT_NE(noise_of(3), noise_of(4));
    // The click's tones alone bound it: the noise may move it by at most 0.05 at its start.
    const std::vector<float> click = noise_of(3);
    EXPECT_LE(std::abs(click[0]), 0.05f);
    // These sources take no seed, so two of them must give different clicks.
    auto system = system_random_source();
    ASSERT_TRUE(system) << system.error().display();
    auto other = system_random_source();
    ASSERT_TRUE(other);
    EXPECT_NE(synthesize_click(mix_rate, *system), synthesize_click(mix_rate, *other));
    // Every click of one export is the same sound.
    ExtrasSource extras = prepared(request_of(1000, {0, 500}), 11);
    const std::vector<float> samples = read_all(extras);
    for (std::size_t k = 0; k < click_frames; ++k)
        ASSERT_EQ(left(samples, k), left(samples, 24'000 + k)) << k;
}

// GoogleTest builds a new fixture for each test, so each gets its own folder and file names cannot
// clash between tests.
class ExtrasMusic : public ::testing::Test {
protected:
    pellix_testing::ScratchFolder m_folder;
};

// A ramp of 14,400 frames (0.3 s): sample n holds n / 100000, both channels, so every frame
// tells which music frame it came from.
TEST_F(ExtrasMusic, ShortMusicLoopsWithoutAGapAndLongMusicIsCut)
{
    const auto short_music = m_folder / "short.wav";
    make_tracks(short_music, {"n/100000|n/100000"}, 0.3);
    const auto long_music = m_folder / "long.wav";
    make_tracks(long_music, {"n/100000|n/100000"}, 10);
    struct Case {
        const char* name;
        std::filesystem::path music;
        std::uint64_t music_memory;
        std::uint64_t loop;
    };
    // A loop of 1,000,000,000 frames is longer than the output, so t % loop is simply t and the
    // long music is expected never to start again. A music memory of 0 sends the short file down
    // the path that reads it again.
    const Case cases[] = {
        {"short, from memory", short_music, music_memory_frames, 14'400},
        {"short, read again each time round", short_music, 0, 14'400},
        {"long, cut", long_music, music_memory_frames, 1'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtrasSource extras = prepared(request_of(4000, {}, music_of(c.music)), 7, c.music_memory);
        // Blocks of 1,000 frames do not divide 14,400, so the seam of the loop falls inside a
        // block.
        const std::vector<float> samples = read_all(extras, 1000);
        ASSERT_EQ(samples.size(), 192'001u * mix_channels);
        // Between the fades the gain is exactly 1.
        for (std::size_t t = 24'000; t < 96'001; ++t) {
            const auto expected = static_cast<float>(static_cast<double>(t % c.loop) / 100'000);
            ASSERT_NEAR(left(samples, t), expected, 1e-6) << t;
        }
    }
}

// Music of a constant 0.5, so that each frame shows its gain.
TEST_F(ExtrasMusic, DuckGainsAndFadesShapeTheGain)
{
    const auto music = m_folder / "flat.wav";
    make_tracks(music, {"0.5|0.5"}, 1);
    // Divides by the music's constant 0.5, which leaves the product of volume, duck gain and fade
    // at that time.
    const auto gain_at = [](const std::vector<float>& samples, double seconds) {
        return left(samples, static_cast<std::size_t>(seconds * mix_rate)) / 0.5;
    };
    {
        SCOPED_TRACE("duck [1, 0.5] at volume 0.8 in a long video");
        ExtrasSource extras
            = prepared(request_of(10'000, {}, music_of(music, 0.8, {1, 0.5})));
        // The first check uses 0.75, halfway between the duck gains 1 and 0.5. From 0.25 s on the
        // last gain, 0.5, is held to the end of the video.
        const std::vector<float> samples = read_all(extras);
        // Under the fade-in: 0.75 × volume × t / 0.5 s.
        EXPECT_NEAR(gain_at(samples, 0.05), 0.75 * 0.8 * 0.1, 1e-5);
        // Halfway through the 0.5 s fade-in: 0.5 duck × 0.8 volume × 0.5 fade = 0.2. The check at
        // 9 s gives the same product, halfway through the 2 s fade-out.
        EXPECT_NEAR(gain_at(samples, 0.25), 0.5 * 0.8 * 0.5, 1e-5);
        EXPECT_NEAR(gain_at(samples, 0.6), 0.5 * 0.8, 1e-6);
        EXPECT_NEAR(gain_at(samples, 5), 0.5 * 0.8, 1e-6);
        EXPECT_NEAR(gain_at(samples, 9), 0.5 * 0.8 * 0.5, 1e-5);
    }
    {
        SCOPED_TRACE("no duck gains: the volume and the fades");
        ExtrasSource extras = prepared(request_of(10'000, {}, music_of(music, 0.6)));
        // There are 480,001 frames, so 10 s is the index of the last one. One frame of the
        // fade-out's 96,000 is left there, which gives a tiny gain instead of zero.
        const std::vector<float> samples = read_all(extras);
        EXPECT_NEAR(gain_at(samples, 0.25), 0.6 * 0.5, 1e-5);
        EXPECT_NEAR(gain_at(samples, 5), 0.6, 1e-6);
        // One second before the end the fade-out has halved it.
        EXPECT_NEAR(gain_at(samples, 9), 0.6 * 0.5, 1e-5);
        // The last frame still counts itself as remaining.
        EXPECT_NEAR(gain_at(samples, 10), 0.6 / 96'000, 1e-9);
    }
    {
        SCOPED_TRACE("a 1 s video: the smaller of the two fades");
        // The fades need 2.5 s together and so overlap throughout. The smaller one applies, not
        // their product: at 0.1 s it is 0.2 of the fade-in against 0.45 of the fade-out, at 0.4 s
        // it is 0.30 of the fade-out against 0.8.
        ExtrasSource extras = prepared(request_of(1000, {}, music_of(music)));
        const std::vector<float> samples = read_all(extras);
        for (const double t : {0.1, 0.2, 0.4, 0.45, 0.6, 0.9}) {
            SCOPED_TRACE(t);
            const double fade_in = t / 0.5;
            // Uses 48,001 frames, since the extra last frame counts towards the time left.
            const double fade_out = (48'001.0 / mix_rate - t) / 2;
            EXPECT_NEAR(gain_at(samples, t), std::min({fade_in, fade_out, 1.0}), 1e-5);
        }
    }
}

// Output must not depend on where a block begins, so clicks, loop position, ducking and fades have
// to continue exactly across reads.
TEST_F(ExtrasMusic, BlocksOfAnySizeEqualOneWholePass)
{
    const auto music = m_folder / "tone.wav";
    make_tracks(music, {"0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t)"}, 0.7);
    // The clicks cover the awkward places: -5 ms is cut by the start, 20 and 25 ms overlap, and
    // 2990 ms has 10 of its 30 ms before the end. The 0.7 s music goes round more than four times
    // in 3 s.
    const ExtrasRequest request
        = request_of(3000, {-5, 20, 25, 999.5, 2990}, music_of(music, 0.7, {1, 0.8, 0.4, 0.9}));
    ExtrasSource whole = prepared(request, 5);
    // The source has 144,001 frames, so a block of 200,000 takes it in a single read.
    const std::vector<float> reference = read_all(whole, 200'000);
    for (const std::size_t block : {1, 7, 480, 1440, 4096}) {
        SCOPED_TRACE(block);
        // Music held in memory and music read again on each loop must give identical samples too.
        for (const std::uint64_t memory : {music_memory_frames, std::uint64_t{0}}) {
            ExtrasSource pieces = prepared(request, 5, memory);
            ASSERT_EQ(read_all(pieces, block), reference);
        }
    }
}

// Unreadable music costs only the music: prepare still returns a source, with a warning that names
// the reason.
TEST_F(ExtrasMusic, MusicThatCannotBeReadIsLeftOutWithAWarningAndTheClicksStay)
{
    const auto text = m_folder / "notes.txt";
    pellix_testing::write_content(text, "not music at all, just words\n");
    const auto fifo = m_folder / "pipe.wav";
    // Opening a FIFO for reading normally waits for a writer, and this one has none, so a plain
    // open would hang instead of giving the warning.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto video_only = m_folder / "video.mkv";
    // A valid media file with a picture stream alone, to separate "no sound in the file" from "not
    // a sound file".
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=size=32x32:duration=1", "-c:v", "ffv1", video_only.string()}), "");
    struct Case {
        const char* name;
        std::filesystem::path music;
        std::string warning;
    };
    const Case cases[] = {
        {"missing", m_folder / "nothing.mp3", "The music was left out: could not open the file: No such file or directory"},
        {"a FIFO", fifo, "The music was left out: not a regular file"},
        {"a folder", m_folder.path(), "The music was left out: not a regular file"},
        {"text", text, "The music was left out: not a sound file"},
        {"no sound in it", video_only, "The music was left out: no sound in the file"},
    };
    // The seed has to match the one given to prepare below, or the click's noise would differ.
    const std::vector<float> click = synthesize_click(mix_rate, seeded_random_source(9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedExtras extras = ExtrasSource::prepare(request_of(1000, {100}, music_of(c.music)), seeded_random_source(9));
        ASSERT_TRUE(extras.warning);
        EXPECT_EQ(*extras.warning, c.warning);
        ASSERT_TRUE(extras.extras);
        const std::vector<float> samples = read_all(*extras.extras);
        ASSERT_EQ(samples.size(), 48'001u * mix_channels);
        // Besides the click at 100 ms (frames 4,800 to 6,239) the output must be exactly silent,
        // so no part of the rejected file was played.
        for (std::size_t frame = 0; frame < 48'001; ++frame) {
            const bool in_click = frame >= 4800 && frame < 4800 + click_frames;
            ASSERT_EQ(left(samples, frame), in_click ? click[frame - 4800] : 0.0f) << frame;
        }
    }
}

} // namespace
} // namespace pellix_bridge::mixer
