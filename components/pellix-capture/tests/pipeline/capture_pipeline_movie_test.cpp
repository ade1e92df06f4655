// The pipeline in front of the real movie writer: a paused recording of synthetic frames and
// tones, checked with ffprobe and ffmpeg as any other program would read the movie.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "pellix_capture/pipeline/capture_pipeline.hpp"
#include "pellix_core/media/sample.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace pellix_capture::pipeline {
namespace {

using pellix_core::domain::capture::AudioTracks;
using pellix_encoder::writer::MovieWriter;
using pellix_encoder::writer::TrackCounts;
using pellix_encoder::writer::VideoSettings;

constexpr int width = 640;
constexpr int height = 480;
constexpr int fps = 30;
constexpr int sample_rate = 48'000;
constexpr int tone_hz = 440;
constexpr float amplitude = 0.5f;
constexpr int audio_chunk_frames = 480; // 10 ms, so that the pause's edges fall on chunk edges
constexpr std::int64_t audio_chunk_ns = 10'000'000;

// Host times of the synthetic recording. The pause is 0.5 s long, a whole number (220) of tone
// periods, so a tone that goes on during the pause joins up in phase once the pause is cut out.
constexpr std::int64_t first_sample_ns = 1'000'000'000'000;
constexpr std::int64_t pause_ns = first_sample_ns + 1'000'000'000;
constexpr std::int64_t resume_ns = first_sample_ns + 1'500'000'000;
constexpr std::int64_t stop_ns = first_sample_ns + 3'000'000'000;

using pellix_testing::file_content;
using pellix_testing::ScratchFolder;

// Runs a tool from its argument vector, without a shell. Gives the exit status, or -1 when it did
// not run or exit normally.
int run_tool(const std::vector<std::string>& arguments)
{
    const pellix_testing::ProgramResult result = pellix_testing::run_program(arguments);
    if (!result.errors.empty())
        std::fprintf(stderr, "%s", result.errors.c_str());
    return result.exit_code;
}

pellix_time host(std::int64_t nanoseconds)
{
    return {nanoseconds, 1'000'000'000, PELLIX_TIME_VALID};
}

// A picture with a bar that moves from frame to frame, as planar YUV 4:2:0.
class Frames {
public:
    Frames()
        : m_luma(static_cast<std::size_t>(width) * height)
        , m_chroma(static_cast<std::size_t>(width / 2) * (height / 2), 128)
    {
    }

    const pellix_sample& at(int index, std::int64_t time_ns)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                m_luma[static_cast<std::size_t>(y) * width + x] = (x / 8 + index) % 16 == 0 ? 235 : 40;
        }
        const pellix_core::media::VideoPicture picture{
            .width = width,
            .height = height,
            .pixel_format = PELLIX_PIX_YUV420P,
            .planes = {m_luma.data(), m_chroma.data(), m_chroma.data()},
            .strides = {width, width / 2, width / 2},
        };
        m_sample = pellix_core::media::video_sample(host(time_ns), picture, {1, fps, PELLIX_TIME_VALID});
        return m_sample;
    }

private:
    std::vector<std::uint8_t> m_luma;
    std::vector<std::uint8_t> m_chroma;
    pellix_sample m_sample{};
};

// The tone as an audio server delivers it: it goes on whether or not the recording is paused,
// its phase following the host time.
class Tone {
public:
    explicit Tone(int channels)
        : m_channels(channels)
        , m_data(static_cast<std::size_t>(audio_chunk_frames) * channels)
    {
    }

    const pellix_sample& at(std::int64_t time_ns)
    {
        std::int64_t first_frame = (time_ns - first_sample_ns) * sample_rate / 1'000'000'000;
        for (int frame = 0; frame < audio_chunk_frames; ++frame) {
            // Reduced to one period before the sine so that no rounding builds up.
            std::int64_t within_period = ((first_frame + frame) * tone_hz) % sample_rate;
            float value = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * within_period / sample_rate));
            for (int channel = 0; channel < m_channels; ++channel)
                m_data[static_cast<std::size_t>(frame) * m_channels + channel] = value;
        }
        m_sample = pellix_core::media::audio_sample(host(time_ns),
            {.sample_rate = sample_rate,
                .channels = m_channels,
                .sample_format = PELLIX_SAMPLE_F32,
                .frame_count = audio_chunk_frames,
                .data = reinterpret_cast<const std::uint8_t*>(m_data.data())});
        return m_sample;
    }

private:
    int m_channels;
    std::vector<float> m_data;
    pellix_sample m_sample{};
};

// Feeds three seconds of host time into the pipeline at the pace of a live source (the writer's
// queues are sized for that, not for a flood), pausing and resuming on the way. Each sample waits
// for the encoder to take the one before it, so that a busy machine (a sanitizer build beside other
// work) cannot overflow a queue and drop samples this test counts.
void record(CapturePipeline& pipeline, const MovieWriter& writer)
{
    std::uint64_t frames_written = 0;
    std::uint64_t chunks_written = 0;
    Frames frames;
    Tone stereo(2);
    Tone mono(1);
    const auto wall_start = std::chrono::steady_clock::now();
    bool paused = false;
    bool resumed = false;
    int frame_index = 0;
    std::int64_t next_frame_ns = first_sample_ns;
    std::int64_t next_audio_ns = first_sample_ns;
    while (next_frame_ns < stop_ns || next_audio_ns < stop_ns) {
        std::int64_t now_ns = std::min(next_frame_ns, next_audio_ns);
        std::this_thread::sleep_until(wall_start + std::chrono::nanoseconds(now_ns - first_sample_ns));
        if (!paused && now_ns >= pause_ns) {
            pipeline.lock().pause(pause_ns);
            paused = true;
        }
        if (!resumed && now_ns >= resume_ns) {
            pipeline.lock().resume(resume_ns);
            resumed = true;
        }
        if (next_frame_ns == now_ns) {
            pellix_testing::wait_until_handled(writer, TrackKind::Screen, frames_written);
            pipeline.handle_sample(TrackKind::Screen, frames.at(frame_index, now_ns));
            frames_written += now_ns < pause_ns || now_ns >= resume_ns ? 1 : 0;
            ++frame_index;
            next_frame_ns = first_sample_ns + std::int64_t{frame_index} * 1'000'000'000 / fps;
        }
        if (next_audio_ns == now_ns) {
            pellix_testing::wait_until_handled(writer, TrackKind::SystemAudio, chunks_written);
            pellix_testing::wait_until_handled(writer, TrackKind::Microphone, chunks_written);
            pipeline.handle_sample(TrackKind::SystemAudio, stereo.at(now_ns));
            pipeline.handle_sample(TrackKind::Microphone, mono.at(now_ns));
            chunks_written += now_ns < pause_ns || now_ns >= resume_ns ? 1 : 0;
            next_audio_ns += audio_chunk_ns;
        }
    }
}

// The first channel of the movie's audio stream number `audio_index`, decoded by ffmpeg.
std::vector<float> decoded_audio(
    const std::filesystem::path& movie, int audio_index, int channels, const std::filesystem::path& scratch)
{
    std::filesystem::path raw = scratch / ("audio-" + std::to_string(audio_index) + ".f32");
    int status = run_tool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", movie.string(), "-map",
        "0:a:" + std::to_string(audio_index), "-f", "f32le", "-c:a", "pcm_f32le", raw.string()});
    EXPECT_EQ(status, 0) << "ffmpeg";
    std::string bytes = file_content(raw);
    std::vector<float> interleaved(bytes.size() / sizeof(float));
    std::memcpy(interleaved.data(), bytes.data(), interleaved.size() * sizeof(float));
    std::vector<float> first_channel;
    for (std::size_t index = 0; index < interleaved.size(); index += static_cast<std::size_t>(channels))
        first_channel.push_back(interleaved[index]);
    return first_channel;
}

// How far the decoded audio strays from one unbroken 440 Hz sine, fitted to the first 0.9 s: the
// largest RMS difference over any 20 ms window after the first and before the last 50 ms. A
// stretch lost or repeated at the pause would turn the tone's phase and show as a large difference.
double largest_departure_from_one_tone(const std::vector<float>& audio)
{
    const double step = 2 * std::numbers::pi * tone_hz / sample_rate;
    const std::size_t margin = sample_rate / 20;
    const std::size_t fit_end = sample_rate * 9 / 10;
    double in_phase = 0;
    double quadrature = 0;
    for (std::size_t n = margin; n < fit_end; ++n) {
        in_phase += audio[n] * std::sin(step * static_cast<double>(n));
        quadrature += audio[n] * std::cos(step * static_cast<double>(n));
    }
    in_phase *= 2.0 / static_cast<double>(fit_end - margin);
    quadrature *= 2.0 / static_cast<double>(fit_end - margin);
    const std::size_t window = sample_rate / 50;
    double largest = 0;
    for (std::size_t begin = margin; begin + window + margin <= audio.size(); begin += window) {
        double squares = 0;
        for (std::size_t n = begin; n < begin + window; ++n) {
            double expected = in_phase * std::sin(step * static_cast<double>(n)) +
                quadrature * std::cos(step * static_cast<double>(n));
            squares += (audio[n] - expected) * (audio[n] - expected);
        }
        largest = std::max(largest, std::sqrt(squares / static_cast<double>(window)));
    }
    return largest;
}

TEST(CapturePipelineMovie, APausedRecordingBecomesOneMovieWithoutThePause)
{
    ScratchFolder scratch;
    const std::filesystem::path movie = scratch.path() / "recording.mov";
    auto created = MovieWriter::create(movie, VideoSettings{.width = width, .height = height, .fps = fps},
        AudioTracks{.system_audio = true, .microphone = true});
    ASSERT_TRUE(created) << created.error().display();
    MovieWriter* writer = created->get();
    CapturePipeline pipeline(std::move(*created), nullptr);

    record(pipeline, *writer);
    {
        CapturePipeline::Locked state = pipeline.lock();
        state.stop_intake();
        std::optional<std::int64_t> end = state.end_time(stop_ns);
        ASSERT_EQ(end, stop_ns - (resume_ns - pause_ns));
        std::unique_ptr<SampleWriter> screen_writer = state.take_screen_writer();
        auto finished = screen_writer->finish(*end);
        ASSERT_TRUE(finished) << finished.error().display();
        EXPECT_EQ(*finished, (pellix_encoder::writer::WrittenTracks{true, true, true}));
        // 90 frames and 300 chunks were made; those inside the half-second pause are not written.
        for (auto [kind, written] : {std::pair{TrackKind::Screen, 75u}, std::pair{TrackKind::SystemAudio, 250u},
                 std::pair{TrackKind::Microphone, 250u}}) {
            SCOPED_TRACE(pellix_core::domain::to_string(kind));
            TrackCounts counts = writer->counts(kind);
            EXPECT_EQ(counts.appended, written);
            EXPECT_EQ(counts.dropped, 0u);
        }
    }

    const std::filesystem::path report = scratch.path() / "probe.json";
    ASSERT_EQ(run_tool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                  "stream=codec_name,width,height,sample_rate,channels,nb_read_packets:format=duration", "-of", "json",
                  "-o", report.string(), movie.string()}),
        0);
    nlohmann::json probe = nlohmann::json::parse(file_content(report));
    const nlohmann::json& streams = probe.at("streams");
    ASSERT_EQ(streams.size(), 3u) << probe.dump();
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), width);
    EXPECT_EQ(streams[0].at("height"), height);
    EXPECT_EQ(streams[0].at("nb_read_packets"), "75");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("sample_rate"), "48000");
    EXPECT_EQ(streams[1].at("channels"), 2);
    EXPECT_EQ(streams[2].at("codec_name"), "aac");
    EXPECT_EQ(streams[2].at("sample_rate"), "48000");
    EXPECT_EQ(streams[2].at("channels"), 1);
    double duration = std::stod(probe.at("format").at("duration").get<std::string>());
    EXPECT_NEAR(duration, 2.5, 1.0 / fps);

    for (int audio_index : {0, 1}) {
        SCOPED_TRACE(audio_index == 0 ? "system audio" : "microphone");
        std::vector<float> audio = decoded_audio(movie, audio_index, audio_index == 0 ? 2 : 1, scratch.path());
        EXPECT_NEAR(static_cast<double>(audio.size()), 2.5 * sample_rate, 2048);
        ASSERT_GT(audio.size(), static_cast<std::size_t>(sample_rate));
        EXPECT_LT(largest_departure_from_one_tone(audio), 0.05 * amplitude);
    }
}

} // namespace
} // namespace pellix_capture::pipeline
