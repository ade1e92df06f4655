// What face tracking costs: pellix_face_track on a 60-second 1280 × 720 camera movie at 30 fps of
// drawn faces (a large one swaying left and right, a smaller one still), written by the movie
// writer as a recording's "webcam.mov" is. Reported as the process's CPU seconds (user and system,
// every thread) per second of video, and as how many times faster than real time it ran.
//
// The peer, in the same run on the same movie: the same movie reader and detector with the
// detector run on every frame instead of five times a second (what the sampling saves).
//
//   build/bench/pellix-face-track-bench
//   taskset -c 0,1 build/bench/pellix-face-track-bench
//
// The movie is made once per run (about a minute) in a scratch folder, or kept in
// PELLIX_FACE_BENCH_DIR and reused.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "PellixBridge.h"
#include "process_cpu.hpp"
#include "pellix_testing/drawn_faces.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "vision/face_track.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int movie_seconds = 60;
constexpr int fps = 30;

struct Shared {
    std::filesystem::path movie;
    double sampled_cpu_per_video_second = 0;
};

Shared& shared()
{
    static Shared state;
    return state;
}

std::string make_movie(const std::filesystem::path& movie)
{
    return pellix_testing::write_face_movie(movie,
        {.width = 1280, .height = 720, .fps = fps, .frames = movie_seconds * fps}, [](int index) {
            const double seconds = static_cast<double>(index) / fps;
            return std::vector<pellix_testing::DrawnFace>{
                {520 + 260 * std::sin(seconds * 0.8), 400, 400},
                {1150, 180, 180},
            };
        });
}

// Runs `track` once per iteration and reports its cost per second of video; gives the CPU
// seconds per video second, or none after a failure (the benchmark is then skipped).
template <class Track>
std::optional<double> measure(benchmark::State& state, Track track)
{
    double cpu_seconds = 0;
    double wall_seconds = 0;
    std::size_t samples = 0;
    for (auto _ : state) {
        const double cpu_before = pellix_bench::process_cpu_seconds();
        const auto started = Clock::now();
        const std::optional<std::size_t> found = track();
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(elapsed);
        cpu_seconds += pellix_bench::process_cpu_seconds() - cpu_before;
        wall_seconds += elapsed;
        if (!found) {
            state.SkipWithError("face tracking failed");
            return std::nullopt;
        }
        samples = *found;
    }
    const double runs = static_cast<double>(state.iterations());
    const double per_video_second = cpu_seconds / runs / movie_seconds;
    state.counters["cpu_s_per_video_s"] = per_video_second;
    state.counters["times_real_time"] = movie_seconds / (wall_seconds / runs);
    state.counters["samples"] = static_cast<double>(samples);
    return per_video_second;
}

void sampled(benchmark::State& state)
{
    const auto cost = measure(state, []() -> std::optional<std::size_t> {
        char* reply = pellix_face_track(shared().movie.c_str());
        const std::string text = reply == nullptr ? "" : reply;
        pellix_string_free(reply);
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.contains("samples")) {
            std::fprintf(stderr, "pellix_face_track: %s\n", text.c_str());
            return std::nullopt;
        }
        return parsed["samples"].size();
    });
    if (cost)
        shared().sampled_cpu_per_video_second = *cost;
}

void every_frame(benchmark::State& state)
{
    const auto cost = measure(state, []() -> std::optional<std::size_t> {
        const auto samples = pellix_bridge::vision::track_faces_every_frame(shared().movie);
        if (!samples) {
            std::fprintf(stderr, "every-frame tracking: %s\n", samples.error().display().c_str());
            return std::nullopt;
        }
        return samples->size();
    });
    if (cost && shared().sampled_cpu_per_video_second > 0)
        state.counters["sampled_cpu_share"] = shared().sampled_cpu_per_video_second / *cost;
}

BENCHMARK(sampled)->Name("pellix_face_track/60s_720p30")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(every_frame)
    ->Name("detector_on_every_frame/60s_720p30")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    std::filesystem::path folder;
    if (const char* kept = std::getenv("PELLIX_FACE_BENCH_DIR"))
        folder = kept;
    else
        folder = scratch.emplace().path();
    std::filesystem::create_directories(folder);
    shared().movie = folder / "webcam-60s-720p.mov";
    if (!std::filesystem::exists(shared().movie)) {
        std::fprintf(stderr, "making the 60-second camera movie…\n");
        if (const std::string failed = make_movie(shared().movie); !failed.empty()) {
            std::fprintf(stderr, "could not make the movie: %s\n", failed.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
