// A whole recording through the real encoders, checked the way other programs read it.

#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_encoder/media/probe.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace pellix_encoder::writer {
namespace {

using pellix_core::domain::capture::AudioTracks;
using pellix_testing::nanoseconds;

constexpr double tone_hz = 440.0;
constexpr double amplitude = 0.5;

// The largest deviation of the samples from a steady tone: for a sine, x[n-1] + x[n+1] equals
// 2·cos(ω)·x[n] at every n, so a gap, an overlap or a jump in phase stands out at once.
double largest_tone_deviation(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    const double twice_cosine = 2.0 * std::cos(2.0 * std::numbers::pi * tone_hz / 48'000.0);
    double largest = 0.0;
    for (std::size_t index = from + 1; index + 1 < to; ++index)
        largest = std::max(largest, std::abs(samples[index - 1] + samples[index + 1] - twice_cosine * samples[index]));
    return largest;
}

// Three seconds of capture, paused from 1.0 s to 1.5 s, handed over as the sample pipeline does:
// nothing from inside the pause, and afterwards every sample moved back by the pause. Each sample
// is handed over once the encoder took the one before, so none is dropped however busy the
// machine is.
class PausedRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new pellix_testing::ScratchFolder();
        s_path = *s_folder / "recording.mov";
        auto created = MovieWriter::create(
            s_path, VideoSettings{640, 480, 30}, AudioTracks{.system_audio = true, .microphone = true});
        ASSERT_TRUE(created) << created.error().display();
        MovieWriter& writer = **created;

        pellix_testing::SyntheticFrames frames(640, 480, PELLIX_PIX_NV12);
        // The system tone arrives in 10 ms stereo float buffers at the track's rate; the
        // microphone in 10 ms mono 16-bit buffers at 44.1 kHz, which the writer resamples.
        pellix_testing::SineSource system_tone(tone_hz, 48'000, 2, PELLIX_SAMPLE_F32, amplitude);
        pellix_testing::SineSource microphone_tone(tone_hz, 44'100, 1, PELLIX_SAMPLE_S16, amplitude);
        constexpr std::int64_t base = 1'000'000'000'000;
        constexpr std::int64_t pause_start = 1'000'000'000;
        constexpr std::int64_t pause_end = 1'500'000'000;
        constexpr std::int64_t capture_end = 3'000'000'000;
        constexpr std::int64_t step = 10'000'000;
        constexpr std::int64_t frame_ns = 1'000'000'000 / 30;
        ASSERT_TRUE(writer.start(base));

        int frame_index = 0;
        std::uint64_t audio_buffers = 0;
        std::int64_t next_frame = 0;
        for (std::int64_t time = 0; time < capture_end; time += step) {
            if (time >= pause_start && time < pause_end)
                continue;
            const std::int64_t offset = time >= pause_end ? pause_end - pause_start : 0;
            while (next_frame < time + step) {
                if (next_frame < pause_start || next_frame >= pause_end) {
                    writer.append(
                        TrackKind::Screen, frames.frame(frame_index++, nanoseconds(base + next_frame)), offset);
                    pellix_testing::wait_until_handled(
                        writer, TrackKind::Screen, static_cast<std::uint64_t>(frame_index));
                }
                next_frame += frame_ns;
            }
            writer.append(TrackKind::SystemAudio, system_tone.next(480, nanoseconds(base + time)), offset);
            writer.append(TrackKind::Microphone, microphone_tone.next(441, nanoseconds(base + time)), offset);
            ++audio_buffers;
            pellix_testing::wait_until_handled(writer, TrackKind::SystemAudio, audio_buffers);
            pellix_testing::wait_until_handled(writer, TrackKind::Microphone, audio_buffers);
        }
        auto finished = writer.finish(base + capture_end - (pause_end - pause_start));
        ASSERT_TRUE(finished) << finished.error().display();
        s_tracks = *finished;
        for (const TrackKind kind : {TrackKind::Screen, TrackKind::SystemAudio, TrackKind::Microphone})
            s_dropped += writer.counts(kind).dropped;
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static inline pellix_testing::ScratchFolder* s_folder = nullptr;
    static inline std::filesystem::path s_path;
    static inline WrittenTracks s_tracks;
    static inline std::uint64_t s_dropped = 0;
};

TEST_F(PausedRecording, EveryTrackWasWrittenWithoutDrops)
{
    EXPECT_EQ(s_tracks, (WrittenTracks{.screen = true, .system_audio = true, .microphone = true}));
    EXPECT_EQ(s_dropped, 0U);
}

TEST_F(PausedRecording, StreamsInTrackOrderWithThePauseRemoved)
{
    const auto report = pellix_testing::ffprobe(s_path);
    ASSERT_TRUE(report.is_object());
    const auto& streams = report["streams"];
    ASSERT_EQ(streams.size(), 3U);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["width"], 640);
    EXPECT_EQ(streams[0]["height"], 480);
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_EQ(streams[1]["sample_rate"], "48000");
    EXPECT_EQ(streams[1]["channels"], 2);
    EXPECT_EQ(streams[2]["codec_name"], "aac");
    EXPECT_EQ(streams[2]["sample_rate"], "48000");
    EXPECT_EQ(streams[2]["channels"], 1);
    const double duration = std::stod(report["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, 2.5, 1.0 / 30);

    const auto probed = media::probe_media(s_path);
    ASSERT_TRUE(probed);
    EXPECT_TRUE(probed->has_video);
    EXPECT_NEAR(probed->duration_ms, 2500, 34);
}

TEST_F(PausedRecording, ToneRunsOnAcrossThePause)
{
    for (const int stream : {1, 2}) {
        SCOPED_TRACE(stream);
        const std::vector<float> samples = pellix_testing::decode_audio(s_path, stream);
        // 2.5 s of sound, give or take the encoder's frames at both ends.
        EXPECT_NEAR(static_cast<double>(samples.size()), 2.5 * 48'000, 2 * 1024);
        ASSERT_GT(samples.size(), 8192U);
        // Away from the encoder's start-up and ending, and across the pause at 1.0 s.
        const double deviation = largest_tone_deviation(samples, 4096, samples.size() - 4096);
        EXPECT_LT(deviation, 0.02 * amplitude);
    }
}

// Screen frames come at uneven times: a grab a few milliseconds early or late, one late by more
// than half a frame and the next on time again, nothing while the screen stands still. The movie
// keeps each frame within a frame of its time, at the requested rate, so that a tool stepping
// through it at a constant rate with its defaults finds the rate and no time going backwards.
TEST(ScreenMovie, UnevenFrameTimesKeepTheRequestedRate)
{
    struct Case {
        std::string_view name;
        int still_from; // frames from here to still_to are not grabbed
        int still_to;
    };
    const Case cases[] = {
        {"every frame grabbed", 0, 0},
        {"half a second of still screen", 20, 35},
    };
    constexpr std::int64_t frame_ns = 1'000'000'000 / 30;
    constexpr std::int64_t jitter_ns[] = {0, 4'000'000, -3'000'000, 20'000'000, 0, -6'000'000, 9'000'000, 2'000'000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pellix_testing::ScratchFolder folder;
        const std::filesystem::path path = folder / "recording.mov";
        auto created = MovieWriter::create(path, VideoSettings{320, 240, 30}, pellix_core::domain::capture::AudioTracks{});
        ASSERT_TRUE(created) << created.error().display();
        MovieWriter& writer = **created;
        pellix_testing::SyntheticFrames frames(320, 240, PELLIX_PIX_BGRA);
        constexpr std::int64_t base = 5'000'000'000;
        ASSERT_TRUE(writer.start(base));
        std::vector<std::int64_t> written;
        for (int index = 0; index < 90; ++index) {
            if (index >= c.still_from && index < c.still_to)
                continue;
            const std::int64_t time = index * frame_ns + jitter_ns[index % 8];
            written.push_back(time);
            writer.append(TrackKind::Screen, frames.frame(index, nanoseconds(base + time)), 0);
            pellix_testing::wait_until_handled(writer, TrackKind::Screen, written.size());
        }
        auto finished = writer.finish(base + 90 * frame_ns);
        ASSERT_TRUE(finished) << finished.error().display();
        EXPECT_EQ(writer.counts(TrackKind::Screen).dropped, 0U);

        // The nominal rate, then the average.
        const pellix_testing::ProgramResult rates =
            pellix_testing::run_program({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=r_frame_rate,avg_frame_rate", "-of", "csv=p=0", path.string()});
        if (c.still_from == c.still_to)
            EXPECT_EQ(rates.output, "30/1,30/1\n") << rates.errors;
        else
            EXPECT_TRUE(rates.output.starts_with("30/1,")) << rates.output << rates.errors;
        const std::vector<double> times = pellix_testing::packet_times(path, 0);
        ASSERT_EQ(times.size(), written.size());
        for (std::size_t index = 0; index < times.size(); ++index)
            EXPECT_LT(std::abs(times[index] - static_cast<double>(written[index]) / 1e9), 1.0 / 30)
                << "frame " << index;

        const pellix_testing::ProgramResult decoded =
            pellix_testing::run_program({"ffmpeg", "-nostdin", "-i", path.string(), "-f", "null", "-"});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors.find("non monotonically increasing dts"), std::string::npos) << decoded.errors;
    }
}

} // namespace
} // namespace pellix_encoder::writer
