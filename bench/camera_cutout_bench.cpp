// What the camera cut-out costs: pellix_camera_cutout on a 60-second 1280 × 720 camera movie at
// 30 fps of a person (python3-skimage's portrait composited over its photographs, swaying),
// reported as frames per second and process CPU per frame, with its two halves measured on their
// own: segmentation (the frame stretched into the model, the model, the mask back as alpha) on
// one thread, and writing (RGBA to ProRes 4444 with alpha by our own encoder, the movie) of the
// same frames on one thread, and the same through FFmpeg's prores_aw in the process (RGBA to
// yuva444p10le by our conversion, prores_aw with its frame threads).
//
// Peers, in the same run: the ffmpeg command line encoding the same frames with
// `-c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le` (the writing floor: the frames come raw,
// its CPU time its own, start-up included) and with `-c:v prores_aw -profile:v 4` (the encoder the
// module used before its own), and the model run by the interpreter built for the base processor level (no
// runtime dispatch).
//
//   build/bench/pellix-camera-cutout-bench
//   taskset -c 0,1 build/bench/pellix-camera-cutout-bench
//
// The movie and the raw frames are made once per run in a scratch folder (about half a minute), or
// kept in PELLIX_CUTOUT_BENCH_DIR and reused. It needs the installed person model.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <time.h>

#include "PellixBridge.h"
#include "cutout_plain_model.hpp"
#include "peer_process.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/person_composite.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "platform/ffmpeg/alpha_movie_writer.hpp"
#include "vision/person_matte.hpp"
#include "vision/person_model_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace vision = pellix_bridge::vision;
namespace ffmpeg = pellix_bridge::platform::ffmpeg;

constexpr int width = 1280;
constexpr int height = 720;
constexpr int fps = 30;
constexpr int distinct_frames = 60;
constexpr int movie_loops = 30; // 60 s
constexpr int writing_loops = 5; // 300 frames for the writing halves

struct Shared {
    std::optional<pellix_testing::ScratchFolder> scratch;
    std::filesystem::path folder;
    std::filesystem::path raw;
    std::filesystem::path movie;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::byte> model;
    std::string error;
};

Shared& shared()
{
    static Shared state;
    return state;
}

double process_cpu_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double thread_cpu_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool prepare()
{
    Shared& s = shared();
    if (!s.frames.empty() || !s.error.empty())
        return s.error.empty();
    if (const char* kept = std::getenv("PELLIX_CUTOUT_BENCH_DIR")) {
        s.folder = kept;
        std::filesystem::create_directories(s.folder);
    } else {
        s.scratch.emplace();
        s.folder = s.scratch->path();
    }
    auto model = vision::read_person_model();
    if (!model) {
        s.error = model.error().message();
        return false;
    }
    s.model = std::move(*model);
    const auto compositor = pellix_testing::PersonCompositor::load(width, height, s.error);
    if (!compositor)
        return false;
    s.raw = s.folder / "frames.rgba";
    s.movie = s.folder / "webcam.mov";
    const bool have = std::filesystem::exists(s.raw) && std::filesystem::exists(s.movie);
    std::ofstream raw;
    if (!have)
        raw.open(s.raw, std::ios::binary);
    for (int index = 0; index < distinct_frames; ++index) {
        // A sway there and back, so the looped movie has no jump.
        const double phase = index < distinct_frames / 2 ? index : distinct_frames - index;
        const pellix_testing::PersonPose pose{0.8, 0.5 + 0.004 * phase, false};
        s.frames.push_back(compositor->compose(static_cast<std::size_t>(index / 15), pose).rgba);
        if (!have)
            raw.write(reinterpret_cast<const char*>(s.frames.back().data()), static_cast<std::streamsize>(s.frames.back().size()));
    }
    if (!have) {
        raw.close();
        s.error = pellix_testing::run_ffmpeg({"-stream_loop", std::to_string(movie_loops - 1), "-f", "rawvideo",
            "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height), "-r", std::to_string(fps),
            "-i", s.raw.string(), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", s.movie.string()});
    }
    return s.error.empty();
}

void skip_unprepared(benchmark::State& state)
{
    state.SkipWithError(("could not prepare: " + shared().error).c_str());
}

void segmentation(benchmark::State& state)
{
    if (!prepare())
        return skip_unprepared(state);
    auto segmenter = vision::PersonSegmenter::load(shared().model);
    if (!segmenter)
        return state.SkipWithError(segmenter.error().message().c_str());
    vision::PersonMatte matte(segmenter->copy(), width, height);
    std::vector<std::uint8_t> frame = shared().frames[0];
    std::size_t count = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double before = thread_cpu_seconds();
        for (const auto& source : shared().frames) {
            std::copy(source.begin(), source.end(), frame.begin());
            matte.apply(vision::RgbaImage{frame.data(), width, height, static_cast<std::size_t>(width) * 4});
        }
        cpu_seconds += thread_cpu_seconds() - before;
        count += shared().frames.size();
    }
    // The model alone, without the frame's scaling in and out.
    const auto started = Clock::now();
    std::fill(segmenter->input().begin(), segmenter->input().end(), 0.5f);
    for (int run = 0; run < 60; ++run)
        segmenter->run();
    const double model_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count() / 60;
    state.counters["cpu_ms_per_frame"] = cpu_seconds * 1000 / static_cast<double>(count);
    state.counters["model_ms"] = model_ms;
    state.counters["model_ms_plain"] = pellix_bench::plain_model_milliseconds(shared().model, 60);
}

void writing(benchmark::State& state, ffmpeg::AlphaEncoder encoder)
{
    if (!prepare())
        return skip_unprepared(state);
    const std::filesystem::path out = shared().folder / "written.mov";
    std::size_t count = 0;
    double cpu_seconds = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double before = process_cpu_seconds();
        const auto started = Clock::now();
        auto writer = ffmpeg::AlphaMovieWriter::create(out, ffmpeg::AlphaMovieFormat{width, height, 1, fps, fps, 0, encoder});
        if (!writer)
            return state.SkipWithError(writer.error().message().c_str());
        std::int64_t ticks = 0;
        for (int loop = 0; loop < writing_loops; ++loop)
            for (const auto& frame : shared().frames)
                if (!writer->write(frame.data(), static_cast<std::size_t>(width) * 4, ticks++))
                    return state.SkipWithError("writing failed");
        if (!writer->finish())
            return state.SkipWithError("finishing failed");
        seconds += std::chrono::duration<double>(Clock::now() - started).count();
        cpu_seconds += process_cpu_seconds() - before;
        count += static_cast<std::size_t>(ticks);
    }
    state.counters["cpu_ms_per_frame"] = cpu_seconds * 1000 / static_cast<double>(count);
    state.counters["fps"] = static_cast<double>(count) / seconds;
}

// The command line's encode of the same raw frames; `encoder` its -c:v and options.
void peer_writing(benchmark::State& state, const std::vector<std::string>& encoder)
{
    if (!prepare())
        return skip_unprepared(state);
    const std::string out = (shared().folder / "peer.mov").string();
    std::size_t count = 0;
    double cpu_seconds = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y", "-stream_loop",
            std::to_string(writing_loops - 1), "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
            std::to_string(width) + "x" + std::to_string(height), "-r", std::to_string(fps), "-i",
            shared().raw.string(), "-c:v"};
        command.insert(command.end(), encoder.begin(), encoder.end());
        command.insert(command.end(), {"-pix_fmt", "yuva444p10le", out});
        const auto run = pellix_bench::run_peer_process(command);
        if (!run)
            return state.SkipWithError("ffmpeg failed");
        seconds += run->seconds;
        cpu_seconds += run->cpu_seconds;
        count += static_cast<std::size_t>(distinct_frames * writing_loops);
    }
    state.counters["cpu_ms_per_frame"] = cpu_seconds * 1000 / static_cast<double>(count);
    state.counters["fps"] = static_cast<double>(count) / seconds;
}

void whole_cutout(benchmark::State& state)
{
    if (!prepare())
        return skip_unprepared(state);
    const std::string out = (shared().folder / "webcam-cutout.mov").string();
    const std::string in = shared().movie.string();
    std::size_t count = 0;
    double cpu_seconds = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double before = process_cpu_seconds();
        const auto started = Clock::now();
        char* reply = pellix_camera_cutout(in.c_str(), out.c_str(), nullptr, nullptr);
        seconds += std::chrono::duration<double>(Clock::now() - started).count();
        cpu_seconds += process_cpu_seconds() - before;
        const auto parsed = nlohmann::json::parse(reply != nullptr ? reply : "null", nullptr, false);
        pellix_string_free(reply);
        if (!parsed.is_object() || !parsed.contains("frames"))
            return state.SkipWithError(("cut-out failed: " + parsed.dump()).c_str());
        count += parsed["frames"].get<std::size_t>();
    }
    state.counters["fps"] = static_cast<double>(count) / seconds;
    state.counters["cpu_ms_per_frame"] = cpu_seconds * 1000 / static_cast<double>(count);
    state.counters["x_real_time"] = static_cast<double>(count) / seconds / fps;
}

} // namespace

BENCHMARK(segmentation)->Name("segmentation_720p/one_thread")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(writing, own, ffmpeg::AlphaEncoder::own)
    ->Name("writing_720p/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(writing, prores_aw, ffmpeg::AlphaEncoder::ffmpeg_prores_aw)
    ->Name("writing_720p/prores_aw_in_process")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(peer_writing, prores_ks, std::vector<std::string>{"prores_ks", "-profile:v", "4444"})
    ->Name("writing_720p/ffmpeg_prores_ks")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(peer_writing, prores_aw, std::vector<std::string>{"prores_aw", "-profile:v", "4"})
    ->Name("writing_720p/ffmpeg_prores_aw")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(whole_cutout)->Name("cutout_60s_720p/pellix_camera_cutout")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
