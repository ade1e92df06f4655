// What the export's sound costs: the audio mixer on 10 minutes of a recording (a mono microphone
// and a stereo system track, AAC at 48 kHz), cut into four segments a minute played at speeds 1,
// 1.5, 2 and 0.5, with a click every two seconds and looped music ducked under speech, mixed and
// encoded to AAC at 192 kbit/s. Ours is the mixer pulled block by block in this process (its CPU
// time) feeding the ffmpeg command line's AAC encoder through a pipe (that child's CPU from wait4,
// reported apart as `aac_cpu_s`).
//
// The peer, in the same run on the same movie and cuts: one ffmpeg filter graph (atrim and
// asetpts per segment and track, rubberband for the speed changes, concat, the music looped and
// trimmed, amix, aac at 192 kbit/s). It leaves the clicks out and plays the music at a steady
// volume (ffmpeg has no click synthesis, and ducking there is a sidechain, not a gain list).
//
// `peak_rss_MB` is the highest resident size of a child process that does nothing but the mix of
// the first minute, or of all ten (no encoding), and `mix_cpu_s` its CPU time; `rss_ratio` is ten
// minutes over one.
//
//   build/bench/pellix-export-audio-bench                 # every core
//   taskset -c 0,1 build/bench/pellix-export-audio-bench  # two
//
// The movie and music are made once per run (a few seconds) in a scratch folder.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mixer/audio_mixer.hpp"
#include "peer_process.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "process_cpu.hpp"

extern char** environ;

namespace {

using namespace pellix_bridge::mixer;
using Clock = std::chrono::steady_clock;

constexpr int minutes = 10;

struct Segment {
    double start_ms;
    double end_ms;
    double speed;
};

// Four segments in every minute of the recording.
std::vector<Segment> cuts(int of_minutes)
{
    std::vector<Segment> segments;
    for (int minute = 0; minute < of_minutes; ++minute) {
        const double base = minute * 60'000.0;
        segments.push_back({base, base + 12'000, 1});
        segments.push_back({base + 15'000, base + 30'000, 1.5});
        segments.push_back({base + 32'000, base + 45'000, 2});
        segments.push_back({base + 47'000, base + 58'000, 0.5});
    }
    return segments;
}

double output_ms(const std::vector<Segment>& segments)
{
    double total = 0;
    for (const Segment& s : segments)
        total += std::round((s.end_ms - s.start_ms) * 48 / s.speed) / 48;
    return total;
}

struct Fixture {
    pellix_testing::ScratchFolder folder;
    std::filesystem::path movie = folder / "recording.mov";
    std::filesystem::path music = folder / "music.m4a";

    Fixture()
    {
        const std::string seconds = std::to_string(minutes * 60);
        std::string failure = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc=0.2*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.3*t)):s=48000:d=" + seconds, "-f", "lavfi", "-i",
            "aevalsrc=0.1*sin(2*PI*523*t)|0.1*sin(2*PI*659*t):s=48000:d=" + seconds, "-map", "1:a", "-map", "0:a",
            "-c:a", "aac", "-b:a", "128k", movie.string()});
        if (failure.empty())
            failure = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i",
                "aevalsrc=0.3*sin(2*PI*330*t)*sin(2*PI*2*t)|0.3*sin(2*PI*440*t):s=48000:d=30", "-c:a", "aac", "-b:a",
                "192k", music.string()});
        if (!failure.empty())
            std::fprintf(stderr, "fixture: %s\n", failure.c_str());
    }
};

Fixture& fixture()
{
    static Fixture state;
    return state;
}

MixRequest request_for(int of_minutes)
{
    const Fixture& made = fixture();
    MixRequest request;
    request.media = made.movie;
    for (const Segment& s : cuts(of_minutes))
        request.segments.push_back({s.start_ms, s.end_ms, s.speed});
    request.track_kinds = {"system", "microphone"};
    request.system_volume = 0.8;
    request.mic_volume = 1;
    request.normalize = true;
    const double duration = output_ms(cuts(of_minutes));
    request.extras.duration_ms = duration;
    for (double click = 1000; click < duration; click += 2000)
        request.extras.clicks_ms.push_back(click);
    MusicRequest music;
    music.path = made.music;
    music.volume = 0.3;
    // Speech for three seconds in every ten.
    for (int step = 0; step <= static_cast<int>(duration / 100); ++step)
        music.duck_gains.push_back(step % 100 < 30 ? 0.4 : 1.0);
    request.extras.music = music;
    return request;
}

// A child reading raw stereo floats from a pipe and encoding them; its CPU from wait4.
struct Encoder {
    pid_t pid = -1;
    int input = -1;
};

std::optional<Encoder> start_encoder(const std::filesystem::path& output)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return std::nullopt;
    const std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar",
        "48000", "-ac", "2", "-i", "pipe:0", "-c:a", "aac", "-b:a", "192k", output.string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    Encoder encoder;
    const int spawned = posix_spawnp(&encoder.pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[0]);
    if (spawned != 0) {
        ::close(pipe_ends[1]);
        return std::nullopt;
    }
    encoder.input = pipe_ends[1];
    return encoder;
}

std::optional<double> finish_encoder(Encoder& encoder)
{
    ::close(encoder.input);
    int status = 0;
    rusage usage{};
    if (::wait4(encoder.pid, &status, 0, &usage) != encoder.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool write_all(int descriptor, const float* data, std::size_t count)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
        const ssize_t written = ::write(descriptor, bytes, left);
        if (written <= 0)
            return false;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

void BM_PellixMixToAac(benchmark::State& state)
{
    const MixRequest request = request_for(minutes);
    double mix_cpu = 0;
    double aac_cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        const double cpu_before = pellix_bench::process_cpu_seconds();
        auto encoder = start_encoder(fixture().folder / "ours.m4a");
        auto mixer = AudioMixer::prepare(request);
        if (!encoder || !mixer || !*mixer) {
            state.SkipWithError(mixer ? "no encoder or no sound" : mixer.error().display().c_str());
            return;
        }
        std::vector<float> block(4096 * mix_channels);
        for (;;) {
            const auto got = (*mixer)->read(block);
            if (!got) {
                state.SkipWithError(got.error().display().c_str());
                return;
            }
            if (*got == 0 || !write_all(encoder->input, block.data(), *got * mix_channels))
                break;
        }
        mix_cpu += pellix_bench::process_cpu_seconds() - cpu_before;
        const auto encoded = finish_encoder(*encoder);
        if (!encoded) {
            state.SkipWithError("the AAC encoder failed");
            return;
        }
        aac_cpu += *encoded;
        wall += std::chrono::duration<double>(Clock::now() - started).count();
    }
    const auto runs = static_cast<double>(state.iterations());
    const double audio_seconds = output_ms(cuts(minutes)) / 1000;
    state.counters["mix_cpu_s"] = mix_cpu / runs;
    state.counters["aac_cpu_s"] = aac_cpu / runs;
    state.counters["cpu_s"] = (mix_cpu + aac_cpu) / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["mix_x_realtime_per_core"] = audio_seconds / (mix_cpu / runs);
}

std::string peer_graph(int of_minutes)
{
    const std::vector<Segment> segments = cuts(of_minutes);
    std::string graph;
    std::string joined[2];
    for (int track = 0; track < 2; ++track) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            const std::string label = "t" + std::to_string(track) + "s" + std::to_string(i);
            graph += "[0:a:" + std::to_string(track) + "]atrim=start=" + std::to_string(s.start_ms / 1000)
                + ":end=" + std::to_string(s.end_ms / 1000) + ",asetpts=PTS-STARTPTS,aformat=channel_layouts=stereo";
            if (s.speed != 1)
                graph += ",rubberband=tempo=" + std::to_string(s.speed);
            graph += "[" + label + "];";
            joined[track] += "[" + label + "]";
        }
        graph += joined[track] + "concat=n=" + std::to_string(segments.size()) + ":v=0:a=1[track"
            + std::to_string(track) + "];";
    }
    graph += "[1:a]atrim=end=" + std::to_string(output_ms(segments) / 1000) + ",volume=0.3[music];";
    graph += "[track0][track1][music]amix=inputs=3:normalize=0[mix]";
    return graph;
}

void BM_FfmpegGraphPeer(benchmark::State& state)
{
    const Fixture& made = fixture();
    const std::string graph = peer_graph(minutes);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto run = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
            made.movie.string(), "-stream_loop", "-1", "-i", made.music.string(), "-filter_complex", graph, "-map",
            "[mix]", "-c:a", "aac", "-b:a", "192k", (made.folder / "peer.m4a").string()});
        if (!run) {
            state.SkipWithError("the ffmpeg graph failed");
            return;
        }
        cpu += run->cpu_seconds;
        wall += run->seconds;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["cpu_s"] = cpu / runs;
    state.counters["wall_s"] = wall / runs;
}

// The mix alone of the first `of_minutes` in a child process, for its highest resident size.
void BM_PellixMixPeakRss(benchmark::State& state)
{
    const int of_minutes = static_cast<int>(state.range(0));
    const MixRequest request = request_for(of_minutes);
    long peak_kb = 0;
    double cpu = 0;
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto mixer = AudioMixer::prepare(request);
            if (!mixer || !*mixer)
                ::_exit(1);
            std::vector<float> block(4096 * mix_channels);
            for (;;) {
                const auto got = (*mixer)->read(block);
                if (!got)
                    ::_exit(1);
                if (*got == 0)
                    break;
            }
            ::_exit(0);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the mixing child failed");
            return;
        }
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024;
    state.counters["mix_cpu_s"] = cpu / static_cast<double>(state.iterations());
    static double one_minute_kb = 0;
    if (of_minutes == 1)
        one_minute_kb = static_cast<double>(peak_kb);
    else if (one_minute_kb > 0)
        state.counters["rss_ratio"] = static_cast<double>(peak_kb) / one_minute_kb;
}

BENCHMARK(BM_PellixMixToAac)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegGraphPeer)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PellixMixPeakRss)->Arg(1)->Arg(minutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
