// What importing a movie costs: pellix_import_movie copying a 60-minute 1080p movie (H.264 at
// about 2 Mb/s and AAC, 108,000 video frames, about 1 GB) into a QuickTime movie, reported as wall
// time and the process's CPU seconds (user and system, the module's thread included) per run.
//
// The peer, in the same run over the same movie: the ffmpeg command line copying the same streams
// into a QuickTime movie (`ffmpeg -i movie -map 0:v -map 0:a -c copy -f mov copy.mov`), its CPU
// time its own (wait4), start-up included. `pellix_wall_share` is our median wall time over its.
//
//   build/bench/pellix-media-utilities-bench
//
// The movie is made once (a minute of testsrc2 encoded with x264's fast preset, joined 60 times
// without re-encoding) in a scratch folder, or kept in PELLIX_MEDIA_UTILITIES_BENCH_DIR and reused.
// Both copies are written beside it and removed after each run. Run it under taskset to measure on
// fewer cores.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <time.h>

#include "PellixBridge.h"
#include "joined_movie.hpp"
#include "peer_process.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 3;
constexpr int minutes = 60;

struct Shared {
    std::filesystem::path folder;
    std::filesystem::path movie;
    std::vector<double> our_seconds;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void measure_pellix(benchmark::State& state)
{
    const auto copy = shared().folder / "pellix-copy.mov";
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto started = Clock::now();
        char* reply = pellix_import_movie(shared().movie.c_str(), copy.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(seconds);
        shared().our_seconds.push_back(seconds);
        cpu_seconds += process_cpu_seconds() - cpu_before;
        const std::string text = reply == nullptr ? "" : reply;
        pellix_string_free(reply);
        std::filesystem::remove(copy);
        if (!nlohmann::json::parse(text, nullptr, false).contains("durationMs")) {
            state.SkipWithError(("pellix_import_movie: " + text).c_str());
            return;
        }
    }
    state.counters["cpu_s"] = cpu_seconds / rounds;
}

void measure_ffmpeg(benchmark::State& state)
{
    const auto copy = shared().folder / "ffmpeg-copy.mov";
    double cpu_seconds = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto run = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
            shared().movie.string(), "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "mov", copy.string()});
        std::filesystem::remove(copy);
        if (!run) {
            state.SkipWithError("the ffmpeg command line failed");
            return;
        }
        state.SetIterationTime(run->seconds);
        seconds.push_back(run->seconds);
        cpu_seconds += run->cpu_seconds;
    }
    state.counters["cpu_s"] = cpu_seconds / rounds;
    state.counters["pellix_wall_share"] = median(shared().our_seconds) / median(seconds);
}

BENCHMARK(measure_pellix)->Name("pellix_import_movie/60min_1080p")->UseManualTime()->Iterations(rounds)->Unit(benchmark::kSecond);
BENCHMARK(measure_ffmpeg)->Name("ffmpeg_copy_to_mov/60min_1080p")->UseManualTime()->Iterations(rounds)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_MEDIA_UTILITIES_BENCH_DIR"))
        shared().folder = kept;
    else
        shared().folder = scratch.emplace().path();
    std::filesystem::create_directories(shared().folder);
    shared().movie = shared().folder / "sixty-minutes.mp4";
    if (!std::filesystem::exists(shared().movie)) {
        std::fprintf(stderr, "making the 60-minute movie…\n");
        if (const std::string failed = pellix_bench::make_joined_movie(shared().folder, shared().movie, minutes); !failed.empty()) {
            std::fprintf(stderr, "could not make the movie: %s\n", failed.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
