// The movie reader on real movies made by the ffmpeg command line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/audio_reader.hpp"
#include "platform/ffmpeg/movie_file.hpp"

namespace pellix_bridge::platform::ffmpeg {
namespace {

using pellix_testing::ScratchFolder;

// Each test gets a fresh folder and movie: audio track 0 is stereo, track 1 mono at 16 kHz, its
// first second silent. A failed ASSERT in SetUp keeps the test body from running on a missing
// movie.
class MovieReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pellix_testing::make_system_and_microphone_movie(m_movie), "");
    }

    // Every chunk of one track, checking on the way that each starts where the one before ended.
    template <class Sample>
    std::vector<Sample> read_all(std::size_t track, AudioFormat format)
    {
        auto movie = MovieFile::open(m_movie);
        EXPECT_TRUE(movie.has_value()) << movie.error().display();
        // The reader takes the movie over by move, so each call opens the file afresh and reads
        // from the beginning.
        auto reader = AudioReader::open(std::move(*movie), track, format);
        EXPECT_TRUE(reader.has_value()) << reader.error().display();
        std::vector<Sample> samples;
        double expected_start = 0;
        for (;;) {
            auto chunk = reader->next();
            EXPECT_TRUE(chunk.has_value()) << chunk.error().display();
            // An error and the end of the track both end the loop, and the result is tested before
            // the optional inside it. The check above cannot be an ASSERT, which does not work in
            // a function that returns a value.
            if (!chunk || !*chunk)
                break;
            EXPECT_NEAR((*chunk)->start_seconds, expected_start, 1e-9);
            // Adds the chunk's length in time: 1,024 frames at 16,000 Hz move the expected start
            // on by 0.064 s. A gap or overlap between chunks then shows at the next one.
            expected_start += static_cast<double>((*chunk)->frames) / format.sample_rate;
            const auto values = (*chunk)->template samples<Sample>();
            EXPECT_EQ(values.size(), (*chunk)->frames * static_cast<std::size_t>(format.channels));
            samples.insert(samples.end(), values.begin(), values.end());
        }
        return samples;
    }

    // Must stay before `m_movie`, whose initialiser uses it: members are set up in the order they
    // are declared.
    ScratchFolder m_folder;
    std::filesystem::path m_movie = m_folder / "two-tracks.mov";
};

// `first` counts values, not frames: to skip one second of 16 kHz stereo, pass 32,000. An empty
// range gives 0.
template <class Sample>
double peak(const std::vector<Sample>& samples, std::size_t first = 0)
{
    double largest = 0;
    for (std::size_t index = first; index < samples.size(); ++index)
        largest = std::max(largest, std::abs(static_cast<double>(samples[index])));
    return largest;
}

TEST_F(MovieReader, ListsTheAudioStreamsInTrackOrder)
{
    const auto movie = MovieFile::open(m_movie);
    ASSERT_TRUE(movie.has_value()) << movie.error().display();
    const auto streams = movie->audio_streams();
    ASSERT_EQ(streams.size(), 2u);
    // stream_index counts the file's streams of every kind, the position in the list only the
    // audio ones, so the first audio track is stream 1.
    EXPECT_EQ(streams[0].stream_index, 1);
    EXPECT_EQ(streams[0].channels, 2);
    EXPECT_NEAR(streams[0].duration_seconds, 3.05, 0.01);
    EXPECT_EQ(streams[1].stream_index, 2);
    EXPECT_EQ(streams[1].channels, 1);
    EXPECT_NEAR(streams[1].duration_seconds, 3.05, 0.01);
}

TEST_F(MovieReader, DecodesATrackAtItsOwnRateSampleForSample)
{
    const std::vector<float> samples = read_all<float>(1, {16'000, 1, SampleFormat::F32});
    // 3.05 s * 16,000 Hz = 48,800 exactly, since nothing is resampled.
    ASSERT_EQ(samples.size(), 48'800u);
    // The first second is digital silence, the rest a sine of amplitude 0.5.
    EXPECT_EQ(peak(std::vector<float>(samples.begin(), samples.begin() + 16'000)), 0.0);
    EXPECT_NEAR(peak(samples, 16'000), 0.5, 0.001);
}

TEST_F(MovieReader, ResamplesAndMixesStereoDownToItsAverage)
{
    // 48 kHz stereo to 16 kHz mono 16-bit, as speech recognition reads it: L = R = 0.5 sine must
    // stay 0.5, not grow by 3 dB as FFmpeg's default downmix would make it.
    const std::vector<std::int16_t> samples = read_all<std::int16_t>(0, {16'000, 1, SampleFormat::S16});
    // After resampling from 48 kHz the length may be off by 16 samples, 1 ms.
    EXPECT_NEAR(static_cast<double>(samples.size()), 48'800.0, 16.0);
    // Dividing by 32,768 brings 16-bit values to the scale of 1.0. A gain of 3 dB would give about
    // 0.71, far outside the slack.
    EXPECT_NEAR(peak(samples, 1'000) / 32'768.0, 0.5, 0.01);
}

TEST_F(MovieReader, CopiesMonoToEveryChannel)
{
    const std::vector<float> samples = read_all<float>(1, {16'000, 2, SampleFormat::F32});
    ASSERT_EQ(samples.size(), 2 * 48'800u);
    bool equal_channels = true;
    for (std::size_t frame = 0; frame + 1 < samples.size(); frame += 2)
        equal_channels = equal_channels && samples[frame] == samples[frame + 1];
    EXPECT_TRUE(equal_channels);
    EXPECT_NEAR(peak(samples, 32'000), 0.5, 0.001);
}

TEST_F(MovieReader, RefusesATrackOrFormatItCannotGive)
{
    struct Case {
        std::string name;
        std::size_t track;
        AudioFormat format;
        std::string message;
    };
    // Tracks count from 0 and the movie has two, so 2 is the first that does not exist; the format
    // cases use a track that does.
    const Case cases[] = {
        {"no third track", 2, {}, "the movie has no audio track 2"},
        {"no channels", 0, {16'000, 0, SampleFormat::F32}, "invalid audio format"},
        {"no rate", 0, {0, 1, SampleFormat::F32}, "invalid audio format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto movie = MovieFile::open(m_movie);
        ASSERT_TRUE(movie.has_value());
        const auto reader = AudioReader::open(std::move(*movie), c.track, c.format);
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().message(), c.message);
    }
}

TEST_F(MovieReader, AbandonsAReadPastItsDeadline)
{
    // A deadline of 0 ms has passed as soon as reading begins, so the test needs no slow file.
    const auto movie = MovieFile::open(m_movie, std::chrono::milliseconds(0));
    ASSERT_FALSE(movie.has_value());
    EXPECT_EQ(movie.error().message(), "reading the movie took too long");
}

TEST(MovieFileOpen, RefusesWhatIsNoRegularMovieFileAtOnce)
{
    ScratchFolder folder;
    const auto fifo = folder / "fifo.mov";
    // Opening a FIFO for reading normally waits for a writer, and none comes here: an open that
    // did not look at the file type could hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pellix_testing::write_content(folder / "notes.mov", "these are notes, not a movie\n");
    ASSERT_EQ(pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32:d=1", "-frames:v", "1", "-f",
                  "image2", "-c:v", "png", (folder / "picture.mov").string()}),
        "");
    ASSERT_EQ(pellix_testing::make_system_audio_movie(folder / "real.mov"), "");
    std::filesystem::create_directory(folder / "folder.mov");

    struct Case {
        std::string name;
        std::string path;
        std::string message;
    };
    // The length 2 keeps the NUL in the string; cut at it, the path would name the real movie and
    // open. The concat text must be taken as a plain file name, which does not exist, though
    // FFmpeg has a protocol of that name that would join the two real files.
    const Case cases[] = {
        {"empty", "", "invalid path"},
        {"NUL inside", (folder / "real.mov").string() + std::string("\0x", 2), "invalid path"},
        {"missing", (folder / "missing.mov").string(), "could not open the movie: No such file or directory"},
        {"folder", (folder / "folder.mov").string(), "not a regular file"},
        {"FIFO", fifo.string(), "not a regular file"},
        {"text", (folder / "notes.mov").string(), "not a movie file"},
        {"still picture", (folder / "picture.mov").string(), "not a movie file"},
        {"concat protocol", "concat:" + (folder / "real.mov").string() + "|" + (folder / "real.mov").string(),
            "could not open the movie: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = MovieFile::open(c.path);
        ASSERT_FALSE(movie.has_value());
        EXPECT_EQ(movie.error().message(), c.message);
    }
}

} // namespace
} // namespace pellix_bridge::platform::ffmpeg
