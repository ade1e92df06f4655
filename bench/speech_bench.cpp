// What transcribing a recording costs: pellix_transcribe on ten minutes of espeak-ng speech with
// pauses (mono AAC in a QuickTime movie, as a recording's microphone), reported as wall time and
// as the process's CPU seconds (user and system, every decoder thread included) per second of
// audio. Ours also decodes the movie and loads one model per decoder it starts.
//
// The peer, in the same run: `pocketsphinx_continuous -infile` on the same audio as a 16 kHz WAV,
// with the same model and `-remove_silence no`, its CPU time its own (wait4), start-up and model
// loading included.
//
//   build/bench/pellix-speech-bench                 every core this process may use
//   taskset -c 0,1 build/bench/pellix-speech-bench  two cores
//
// The audio is made once per run (under a minute) in a scratch folder, or kept in
// PELLIX_SPEECH_BENCH_DIR and reused.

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
#include <sched.h>

#include "PellixBridge.h"
#include "process_cpu.hpp"
#include "peer_process.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/run_program.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* model_folder = "/usr/share/pocketsphinx/model/en-us";
constexpr double least_audio_seconds = 600;

const char* const sentences[] = {
    "hello world, this is a test of the recording",
    "today we look at the new editor and its timeline",
    "press the record button to start a new recording",
    "the camera bubble follows your face while you talk",
    "you can cut the silence out of a long video",
    "captions are made from the words you said",
    "thank you for watching and see you next time",
    "open the settings to choose another microphone",
    "the export takes a minute for a short clip",
    "good morning everyone, let us begin the meeting",
    "we will review the numbers from last week",
    "please share your screen when you are ready",
};

struct Shared {
    std::filesystem::path folder;
    std::filesystem::path movie;
    std::filesystem::path wav;
    double audio_seconds = 0;
    double our_cpu_seconds = 0;
    double our_wall_seconds = 0;
};

Shared& shared()
{
    static Shared state;
    return state;
}

std::string run(const std::vector<std::string>& arguments)
{
    const auto result = pellix_testing::run_program(arguments);
    return result.exit_code == 0 ? std::string() : arguments.front() + ": " + result.errors;
}

// A block of every sentence, each followed by 0.4 to 1.5 s of quiet, repeated to at least ten minutes.
std::string make_audio()
{
    const std::filesystem::path& folder = shared().folder;
    std::vector<std::string> block{"sox"};
    int index = 0;
    for (const char* sentence : sentences) {
        const std::string spoken = (folder / ("sentence-" + std::to_string(index) + ".wav")).string();
        const std::string quiet = (folder / ("quiet-" + std::to_string(index) + ".wav")).string();
        if (std::string failed = run({"espeak-ng", "-v", "en-us+m1", "-s", "150", "-w", spoken, sentence}); !failed.empty())
            return failed;
        const std::string pause = std::to_string(0.4 + 0.1 * (index % 12));
        if (std::string failed = run({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", quiet, "trim", "0", pause});
            !failed.empty())
            return failed;
        block.push_back(spoken);
        block.push_back(quiet);
        ++index;
    }
    const std::string block_file = (folder / "block.wav").string();
    block.push_back(block_file);
    if (std::string failed = run(block); !failed.empty())
        return failed;
    // The block as 16 kHz 16-bit samples is its size less the header, in two-byte samples.
    const auto block_seconds = static_cast<double>(std::filesystem::file_size(block_file) - 44) / (2 * 22050);
    const int repeats = static_cast<int>(std::ceil(least_audio_seconds / block_seconds));
    if (std::string failed = run({"sox", block_file, "-r", "16000", "-c", "1", "-b", "16", shared().wav.string(),
            "repeat", std::to_string(repeats - 1)});
        !failed.empty())
        return failed;
    return pellix_testing::run_ffmpeg({"-i", shared().wav.string(), "-c:a", "aac", "-b:a", "96k", shared().movie.string()});
}

void measure_pellix(benchmark::State& state)
{
    const std::string request = nlohmann::json{{"path", shared().movie.string()}, {"audioTrack", 0}, {"locale", "en-US"}}.dump();
    std::size_t words = 0;
    for (auto _ : state) {
        const double cpu_before = pellix_bench::process_cpu_seconds();
        const auto started = Clock::now();
        char* reply = pellix_transcribe(request.c_str(), nullptr, nullptr);
        shared().our_wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(shared().our_wall_seconds);
        shared().our_cpu_seconds = pellix_bench::process_cpu_seconds() - cpu_before;
        const std::string text = reply == nullptr ? "" : reply;
        pellix_string_free(reply);
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.contains("segments")) {
            state.SkipWithError(("pellix_transcribe: " + text.substr(0, 200)).c_str());
            return;
        }
        words = 0;
        for (const auto& segment : parsed["segments"])
            words += segment["words"].size();
    }
    state.counters["cpu_s_per_audio_s"] = shared().our_cpu_seconds / shared().audio_seconds;
    state.counters["words"] = static_cast<double>(words);
}

using pellix_bench::PeerRun;

std::optional<PeerRun> run_peer()
{
    const std::string model = model_folder;
    const std::vector<std::string> arguments{"pocketsphinx_continuous", "-infile", shared().wav.string(), "-hmm",
        model + "/en-us", "-lm", model + "/en-us.lm.bin", "-dict", model + "/cmudict-en-us.dict", "-remove_silence",
        "no", "-logfn", "/dev/null"};
    return pellix_bench::run_peer_process(arguments);
}

void measure_command_line(benchmark::State& state)
{
    PeerRun last;
    for (auto _ : state) {
        const auto peer = run_peer();
        if (!peer) {
            state.SkipWithError("pocketsphinx_continuous failed");
            return;
        }
        last = *peer;
        state.SetIterationTime(peer->seconds);
    }
    state.counters["cpu_s_per_audio_s"] = last.cpu_seconds / shared().audio_seconds;
    state.counters["pellix_cpu_share"] = shared().our_cpu_seconds / last.cpu_seconds;
    state.counters["pellix_wall_share"] = shared().our_wall_seconds / last.seconds;
}

BENCHMARK(measure_pellix)->Name("pellix_transcribe/10min")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(measure_command_line)
    ->Name("pocketsphinx_continuous/10min")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_SPEECH_BENCH_DIR"))
        shared().folder = kept;
    else
        shared().folder = scratch.emplace().path();
    std::filesystem::create_directories(shared().folder);
    shared().movie = shared().folder / "ten-minutes.mov";
    shared().wav = shared().folder / "ten-minutes.wav";
    if (!std::filesystem::exists(shared().movie)) {
        std::fprintf(stderr, "making ten minutes of speech…\n");
        if (const std::string failed = make_audio(); !failed.empty()) {
            std::fprintf(stderr, "could not make the audio: %s\n", failed.c_str());
            return 1;
        }
    }
    shared().audio_seconds = static_cast<double>(std::filesystem::file_size(shared().wav) - 44) / (2 * 16000);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    std::fprintf(stderr, "%.1f s of audio, %d cores\n", shared().audio_seconds, CPU_COUNT(&allowed));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
