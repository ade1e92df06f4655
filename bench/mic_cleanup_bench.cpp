// What the microphone's clean-up for export costs on 10 minutes of a call: the echo canceller
// (in memory, blocks of 48,000), the noise reduction stage and voice mode, and the whole chain of
// stages from file to file (echo removal, noise reduction, voice mode) as an export runs it. Each
// figure is the process's CPU seconds and the real-time factor they give on one core (audio
// seconds per CPU second); everything here runs on the calling thread.
//
// Peers in the same run:
// - a plain time-domain NLMS canceller with the same 8,192 taps (step 0.5, the same
//   regularisation), timed on the first 20 s and scaled, since 10 minutes take it far too long;
// - the ffmpeg command line denoising the same microphone track with afftdn (once with the
//   options the stage uses, once with only noise tracking), writing nothing, its CPU time its own
//   (wait4), start-up included.
//
//   build/bench/pellix-mic-cleanup-bench
//   taskset -c 0,1 build/bench/pellix-mic-cleanup-bench
//
// The tracks (white noise as the far voice, the microphone its echo 200 ms late at half level
// over quiet noise) are written once per run into a scratch folder.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mixer/echo_canceller.hpp"
#include "mixer/mic_stages.hpp"
#include "mixer/mono_writer.hpp"
#include "mixer/noise_reducer.hpp"
#include "mixer/voice_mode.hpp"
#include "peer_process.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "process_cpu.hpp"

namespace {

using namespace pellix_bridge::mixer;

constexpr std::size_t rate = 48'000;
constexpr double track_seconds = 600;
constexpr double nlms_seconds = 20;
constexpr std::size_t taps = 8'192;

struct Shared {
    pellix_testing::ScratchFolder folder;
    std::vector<float> system;
    std::vector<float> microphone;
    TrackFile system_track;
    TrackFile microphone_track;
};

Shared& shared()
{
    static Shared made;
    static bool ready = [] {
        const auto count = static_cast<std::size_t>(track_seconds * rate);
        std::mt19937 generator(7);
        std::normal_distribution<float> voice(0.0f, 0.1f);
        std::normal_distribution<float> hiss(0.0f, 0.002f);
        made.system.resize(count);
        made.microphone.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Talk and pauses of a few seconds each, so the canceller both adapts and holds.
            made.system[i] = std::fmod(double(i) / rate, 7.0) < 4.0 ? voice(generator) : 0.0f;
            made.microphone[i] = (i >= 9'600 ? 0.5f * made.system[i - 9'600] : 0.0f) + hiss(generator);
        }
        auto write = [&](const char* name, const std::vector<float>& samples) {
            auto path = made.folder / name;
            auto writer = MonoWriter::create(path);
            if (!writer || !writer->write(samples) || !writer->finish())
                std::abort();
            return TrackFile{path, 0};
        };
        made.system_track = write("system.mka", made.system);
        made.microphone_track = write("microphone.mka", made.microphone);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    return made;
}

void report(benchmark::State& state, double cpu_seconds, double audio_seconds)
{
    state.counters["cpu_s"] = cpu_seconds;
    state.counters["realtime_x_one_core"] = audio_seconds / cpu_seconds;
}

void echo_canceller(benchmark::State& state)
{
    const auto& data = shared();
    for (auto _ : state) {
        const double started = pellix_bench::process_cpu_seconds();
        auto canceller = EchoCanceller::create(echo_partitions);
        std::size_t out = 0;
        for (std::size_t start = 0; start < data.microphone.size(); start += rate) {
            auto size = std::min(rate, data.microphone.size() - start);
            out += canceller->process(std::span(data.microphone).subspan(start, size), std::span(data.system).subspan(start, size)).size();
        }
        out += canceller->flush().size();
        benchmark::DoNotOptimize(out);
        report(state, pellix_bench::process_cpu_seconds() - started, track_seconds);
    }
}

// The textbook normalised LMS in the time domain, one tap update per sample and tap.
void nlms_peer(benchmark::State& state)
{
    const auto& data = shared();
    const auto count = static_cast<std::size_t>(nlms_seconds * rate);
    for (auto _ : state) {
        const double started = pellix_bench::process_cpu_seconds();
        std::vector<float> weights(taps, 0.0f);
        // A doubled ring: the newest `taps` reference samples, newest first, are always one run.
        std::vector<float> history(2 * taps, 0.0f);
        std::size_t head = 0;
        float power = 0.0f;
        double residual = 0;
        for (std::size_t i = 0; i < count; ++i) {
            head = head == 0 ? taps - 1 : head - 1;
            float x = data.system[i];
            float leaving = history[head];
            history[head] = x;
            history[head + taps] = x;
            power += x * x - leaving * leaving;
            const float* recent = history.data() + head;
            float estimate = 0.0f;
            for (std::size_t k = 0; k < taps; ++k)
                estimate += weights[k] * recent[k];
            float error = data.microphone[i] - estimate;
            float step = 0.5f * error / (std::max(power, 0.0f) + 1.024f);
            for (std::size_t k = 0; k < taps; ++k)
                weights[k] += step * recent[k];
            residual += double(error) * error;
        }
        benchmark::DoNotOptimize(residual);
        double cpu = pellix_bench::process_cpu_seconds() - started;
        report(state, cpu, nlms_seconds);
        state.counters["cpu_s_scaled_to_10min"] = cpu * track_seconds / nlms_seconds;
    }
}

void voice_mode(benchmark::State& state)
{
    const auto& data = shared();
    for (auto _ : state) {
        const double started = pellix_bench::process_cpu_seconds();
        VoiceMode voice;
        float last = 0;
        for (std::size_t start = 0; start < data.microphone.size(); start += rate)
            last += voice.process(std::span(data.microphone).subspan(start, std::min(rate, data.microphone.size() - start))).back();
        benchmark::DoNotOptimize(last);
        report(state, pellix_bench::process_cpu_seconds() - started, track_seconds);
    }
}

ScratchFolder scratch()
{
    auto folder = ScratchFolder::create(shared().folder.path());
    if (!folder)
        std::abort();
    return std::move(*folder);
}

void noise_stage(benchmark::State& state)
{
    const auto& data = shared();
    for (auto _ : state) {
        auto folder = scratch();
        const double started = pellix_bench::process_cpu_seconds();
        auto cleaned = reduce_noise(data.microphone_track, folder);
        double cpu = pellix_bench::process_cpu_seconds() - started;
        if (!cleaned) {
            state.SkipWithError(cleaned.error().display().c_str());
            return;
        }
        report(state, cpu, track_seconds);
    }
}

void afftdn_peer(benchmark::State& state, const std::string& options)
{
    const auto& data = shared();
    for (auto _ : state) {
        auto run = pellix_bench::run_peer_process({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i",
            data.microphone_track.path.string(), "-af", "afftdn=" + options, "-f", "null", "-"});
        if (!run) {
            state.SkipWithError("the ffmpeg command line failed");
            return;
        }
        report(state, run->cpu_seconds, track_seconds);
    }
}

void whole_chain(benchmark::State& state)
{
    const auto& data = shared();
    for (auto _ : state) {
        auto folder = scratch();
        const double started = pellix_bench::process_cpu_seconds();
        auto echo_free = remove_echo(data.microphone_track, data.system_track, folder);
        auto cleaned = echo_free ? reduce_noise(*echo_free, folder) : echo_free;
        auto polished = cleaned ? polish_voice(*cleaned, folder) : cleaned;
        double cpu = pellix_bench::process_cpu_seconds() - started;
        if (!polished) {
            state.SkipWithError(polished.error().display().c_str());
            return;
        }
        report(state, cpu, track_seconds);
    }
}

BENCHMARK(echo_canceller)->Name("echo_canceller/10min")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(nlms_peer)->Name("nlms_8192_taps_peer/20s")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(noise_stage)->Name("noise_reduction_stage/10min")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(afftdn_peer, stage_options, std::string(NoiseFilter{}.arguments))
    ->Name("ffmpeg_afftdn_peer/stage_options/10min")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(afftdn_peer, tn1, std::string("tn=1"))
    ->Name("ffmpeg_afftdn_peer/tn=1/10min")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(voice_mode)->Name("voice_mode/10min")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_chain)->Name("whole_chain_file_to_file/10min")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
