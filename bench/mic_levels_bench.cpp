// What measuring a recording's microphone levels costs: pellix_mic_levels on a 30-minute movie
// (a small video, stereo system audio and a mono microphone, both AAC at 48 kHz, as a recording
// holds them), reported as wall time and as the process's CPU seconds (user and system, the
// module's reading thread included), each per run.
//
// The peer, in the same run over the same movie and track: the ffmpeg command line resampling the
// microphone track to 16 kHz and measuring the RMS level of each 1,600-sample window
// (aresample, asetnsamples, astats with only that measure, its levels printed to a file), its CPU
// time its own (wait4), start-up included. Its levels are checked against ours: a window that
// differs by more than 0.1 dB fails the peer's run.
//
//   build/bench/pellix-mic-levels-bench
//
// The movie is made once per run (about a minute) in a scratch folder, or kept in
// PELLIX_MIC_LEVELS_BENCH_DIR and reused. Run it under taskset to measure on fewer cores.

#include <algorithm>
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
#include "peer_process.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 3;
constexpr const char* movie_seconds = "1800";
constexpr double agreement_db = 0.1;
// astats has no floor: digital silence is -inf there and -120 in ours.
constexpr double level_floor = -120.0;

struct Shared {
    std::filesystem::path movie;
    std::filesystem::path folder;
    std::vector<double> our_levels;
    double our_cpu_seconds = 0;
};

Shared& shared()
{
    static Shared state;
    return state;
}

std::string make_movie(const std::filesystem::path& movie)
{
    // Speech-like on and off: a tone gated every 1.7 s over a quiet hum.
    const std::string microphone = std::string("aevalsrc=0.3*sin(2*PI*220*t)*gt(sin(2*PI*0.3*t)\\,0)")
        + "+0.003*sin(2*PI*3001*t):s=48000:d=" + movie_seconds;
    return pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", std::string("color=c=gray:s=64x36:r=5:d=") + movie_seconds,
        "-f", "lavfi", "-i", "anullsrc=cl=stereo:r=48000", "-f", "lavfi", "-i", microphone, "-map", "0:v", "-map",
        "1:a", "-map", "2:a", "-c:v", "mpeg4", "-c:a", "aac", "-t", movie_seconds, movie.string()});
}

void measure_pellix(benchmark::State& state)
{
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double cpu_before = pellix_bench::process_cpu_seconds();
        const auto started = Clock::now();
        char* reply = pellix_mic_levels(shared().movie.c_str());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        cpu_seconds += pellix_bench::process_cpu_seconds() - cpu_before;
        const std::string text = reply == nullptr ? "" : reply;
        pellix_string_free(reply);
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.contains("levels")) {
            state.SkipWithError(("pellix_mic_levels: " + text).c_str());
            return;
        }
        shared().our_levels = parsed["levels"].get<std::vector<double>>();
    }
    shared().our_cpu_seconds = cpu_seconds / rounds;
    state.counters["cpu_s"] = shared().our_cpu_seconds;
    state.counters["levels"] = static_cast<double>(shared().our_levels.size());
}

using pellix_bench::PeerRun;

std::optional<PeerRun> run_peer(const std::filesystem::path& levels_file)
{
    const std::string filters = "aresample=16000,asetnsamples=n=1600,"
                                "astats=metadata=1:reset=1:measure_perchannel=none:measure_overall=RMS_level,"
                                "ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file="
        + levels_file.string();
    // The microphone is the movie's second audio track.
    const std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-v", "error", "-i", shared().movie.string(), "-map",
        "0:a:1", "-af", filters, "-f", "null", "-"};
    return pellix_bench::run_peer_process(arguments);
}

std::vector<double> read_peer_levels(const std::filesystem::path& levels_file)
{
    constexpr std::string_view key = "lavfi.astats.Overall.RMS_level=";
    std::vector<double> levels;
    const std::string text = pellix_testing::file_content(levels_file);
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const double value = std::strtod(text.c_str() + at + key.size(), nullptr);
        levels.push_back(std::isfinite(value) ? std::max(value, level_floor) : level_floor);
    }
    return levels;
}

// The largest difference over our windows; the peer pads its last window, which ours leaves out.
std::optional<double> largest_difference(const std::vector<double>& ours, const std::vector<double>& theirs)
{
    if (theirs.size() < ours.size() || theirs.size() > ours.size() + 1)
        return std::nullopt;
    double largest = 0;
    for (std::size_t index = 0; index < ours.size(); ++index)
        largest = std::max(largest, std::abs(ours[index] - theirs[index]));
    return largest;
}

void measure_ffmpeg(benchmark::State& state)
{
    const std::filesystem::path levels_file = shared().folder / "ffmpeg-levels.txt";
    double cpu_seconds = 0;
    for (auto _ : state) {
        const auto run = run_peer(levels_file);
        if (!run) {
            state.SkipWithError("the ffmpeg command line failed");
            return;
        }
        state.SetIterationTime(run->seconds);
        cpu_seconds += run->cpu_seconds;
    }
    const auto difference = largest_difference(shared().our_levels, read_peer_levels(levels_file));
    if (!difference || *difference > agreement_db) {
        state.SkipWithError("the command line's levels differ from pellix_mic_levels");
        return;
    }
    state.counters["cpu_s"] = cpu_seconds / rounds;
    state.counters["largest_difference_db"] = *difference;
    state.counters["pellix_cpu_share"] = shared().our_cpu_seconds / (cpu_seconds / rounds);
}

BENCHMARK(measure_pellix)->Name("pellix_mic_levels/30min")->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(measure_ffmpeg)->Name("ffmpeg_command_line/30min")->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_MIC_LEVELS_BENCH_DIR"))
        shared().folder = kept;
    else
        shared().folder = scratch.emplace().path();
    std::filesystem::create_directories(shared().folder);
    shared().movie = shared().folder / "thirty-minutes.mov";
    if (!std::filesystem::exists(shared().movie)) {
        std::fprintf(stderr, "making the 30-minute movie…\n");
        if (const std::string failed = make_movie(shared().movie); !failed.empty()) {
            std::fprintf(stderr, "could not make the movie: %s\n", failed.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
