// The editor's commands through the command router of an application set up in this process
// (fresh folders, the real library, render service and media module), on a generated 30-minute
// recording: the pointer at 120 Hz as the recorder writes it (a press every 3.3 s), 3,000 key
// presses, and a small-picture movie with a stereo track and a mono microphone track that speaks
// five seconds in every twelve.
//
//   load_editor        cold (a recording not opened before: both tracks read and parsed) and warm
//   preview_plan       54,546 frames, its time and the reply's size
//   speech_spans       first call (the microphone measured) and second (cached)
//   auto_zoom_regions, speed_up_typing   cold and warm; both run on the main thread
// with, in the same run, the peers the commands are held against:
//   frame_samples      the render service's plan alone, without the command or its JSON
//   plan JSON          our writer against nlohmann's dump of the same plan
//   ffmpeg             `ffmpeg -i recording.mov -map 0:a:1 -f null -`, the microphone decoded alone
// A "cold" recording is a new library record whose bundle holds hard links to the same files.
// The ratios the commands are judged by are printed at the end.
//
//   build/bench/pellix-editor-commands-bench          (needs an X server: DISPLAY)
//   taskset -c 0,1 build/bench/pellix-editor-commands-bench

// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/command_app.hpp"
#include "commands/editor/editor_recordings.hpp"
#include "commands/editor/preview_plan_reply.hpp"
#include "shell/heap_tuning.hpp"
#include "peer_process.hpp"
#include "pellix_capture/telemetry/telemetry_lines.hpp"
#include "pellix_core/domain/editor_project_json.hpp"
#include "pellix_core/domain/editor_view_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/parse.hpp"
#include "pellix_testing/audio_movies.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace telemetry = pellix_capture::telemetry;
using namespace pellix_desktop_lib::command_testing;
using pellix_core::domain::editor::EditorProject;
using pellix_core::domain::editor::PreviewPlan;

constexpr std::uint32_t duration_ms = 30 * 60 * 1000;
constexpr std::uint32_t key_presses = 3'000;

std::string cursor_text()
{
    std::string text;
    std::uint32_t state = 12345;
    for (std::uint32_t index = 0; index < duration_ms / 1000 * 120; ++index) {
        state = state * 1664525u + 1013904223u;
        telemetry::CursorEvent event;
        event.t = index * 1000 / 120;
        event.x = (state >> 8) % 100000 / 100000.0;
        event.y = (state >> 12) % 100000 / 100000.0;
        event.button = index % 400 < 12;
        event.kind = index / 600 % 3 == 0 ? telemetry::CursorKind::Arrow : telemetry::CursorKind::IBeam;
        text += telemetry::cursor_line(event);
    }
    return text;
}

std::string keys_text()
{
    std::string text;
    const char* shortcuts[] = {"", "Ctrl+S", "", "", "Ctrl+Shift+Z"};
    for (std::uint32_t index = 0; index < key_presses; ++index)
        text += telemetry::key_line({shortcuts[index % 5], index * (duration_ms / key_presses)});
    return text;
}

struct Fixture {
    pellix_testing::ScratchFolder source;
    std::unique_ptr<CommandApp> app;
    EditorRecording warm;
    std::string project;
    std::string segments;
    bool ready = false;

    Fixture()
    {
        CommandAppOptions options;
        options.main_window = false;
        app = CommandApp::start(options);
        if (!app)
            return;
        std::ofstream(source / "cursor.jsonl", std::ios::binary) << cursor_text();
        std::ofstream(source / "keys.jsonl", std::ios::binary) << keys_text();
        const std::string length = fmt::format("{}", duration_ms / 1000);
        const std::string failed = pellix_testing::run_ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=1", "-f",
            "lavfi", "-i", "anoisesrc=a=0.05:c=pink:r=48000", "-f", "lavfi", "-i",
            "aevalsrc=if(lt(mod(t\\,12)\\,5)\\,0.3*sin(2*PI*220*t)\\,0.001*sin(2*PI*50*t)):s=48000:c=mono", "-map",
            "0:v", "-map", "1:a", "-map", "2:a", "-ac:a:0", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
            "aac", "-b:a", "64k", "-t", length, (source / "recording.mov").string()});
        if (!failed.empty()) {
            fmt::print(stderr, "could not make recording.mov: {}\n", failed);
            return;
        }
        warm = fresh();
        const std::string state = app->call("load_editor", warm.id_args());
        auto tree = pellix_core::json::parse(state);
        if (!tree || !tree->find("project")) {
            fmt::print(stderr, "load_editor failed: {}\n", state.substr(0, 300));
            return;
        }
        project = *pellix_core::json::to_text(*tree->find("project"));
        segments = *pellix_core::json::to_text(*tree->find("project")->find("segments"));
        ready = true;
    }

    // A new record whose bundle holds links to the generated files.
    EditorRecording fresh()
    {
        EditorRecording made = add_editor_recording(*app, duration_ms);
        for (const char* name : {"cursor.jsonl", "keys.jsonl", "recording.mov"})
            fs::create_hard_link(source / name, made.file(name));
        return made;
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// The fixture, or null with the benchmark skipped when it could not be made.
Fixture* ready_fixture(benchmark::State& state)
{
    if (fixture().ready)
        return &fixture();
    state.SkipWithError("no recording");
    return nullptr;
}

// Seconds per iteration of each benchmark, for the ratios.
std::map<std::string, double> seconds_each;

void keep_time(benchmark::State& state, const std::string& name, std::chrono::steady_clock::duration total)
{
    seconds_each[name] = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}

// Times `call` (a reply's text) per iteration; `prepare`, untimed, gives its arguments.
template <class Prepare>
void run_command(benchmark::State& state, const std::string& name, const char* command, Prepare prepare)
{
    Fixture* ready = ready_fixture(state);
    if (!ready)
        return;
    Fixture& made = *ready;
    std::chrono::steady_clock::duration total{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string args = prepare(made);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = made.app->call(command, args);
        total += std::chrono::steady_clock::now() - start;
        bytes = reply.size();
        if (reply.starts_with(R"({"message")") || reply.starts_with("\"")) {
            state.SkipWithError(reply.substr(0, 200).c_str());
            return;
        }
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    keep_time(state, name, total);
}

std::string plan_args(Fixture& made, const EditorRecording& take)
{
    return take.id_args(fmt::format(R"(,"project":{})", made.project));
}

void LoadEditorCold(benchmark::State& state)
{
    run_command(state, "load_editor cold", "load_editor", [](Fixture& made) { return made.fresh().id_args(); });
}
void LoadEditorWarm(benchmark::State& state)
{
    run_command(state, "load_editor warm", "load_editor", [](Fixture& made) { return made.warm.id_args(); });
}
void PreviewPlanCommand(benchmark::State& state)
{
    run_command(state, "preview_plan", "preview_plan", [](Fixture& made) { return plan_args(made, made.warm); });
    state.counters["frames"] = duration_ms / 33 + 1;
}
void SpeechSpansFirst(benchmark::State& state)
{
    run_command(state, "speech_spans first", "speech_spans", [](Fixture& made) { return made.fresh().id_args(); });
}
void SpeechSpansSecond(benchmark::State& state)
{
    // The first call measures; only the later ones are timed.
    if (fixture().ready)
        fixture().app->call("speech_spans", fixture().warm.id_args());
    run_command(state, "speech_spans second", "speech_spans", [](Fixture& made) { return made.warm.id_args(); });
}
void AutoZoomCold(benchmark::State& state)
{
    run_command(state, "auto_zoom_regions cold", "auto_zoom_regions",
        [](Fixture& made) { return made.fresh().id_args(R"(,"scale":2)"); });
}
void AutoZoomWarm(benchmark::State& state)
{
    run_command(state, "auto_zoom_regions warm", "auto_zoom_regions",
        [](Fixture& made) { return made.warm.id_args(R"(,"scale":2)"); });
}
void SpeedUpTypingCold(benchmark::State& state)
{
    run_command(state, "speed_up_typing cold", "speed_up_typing", [](Fixture& made) {
        return made.fresh().id_args(fmt::format(R"(,"segments":{},"speed":4)", made.segments));
    });
}
void SpeedUpTypingWarm(benchmark::State& state)
{
    run_command(state, "speed_up_typing warm", "speed_up_typing", [](Fixture& made) {
        return made.warm.id_args(fmt::format(R"(,"segments":{},"speed":4)", made.segments));
    });
}

EditorProject parsed_project()
{
    auto project = EditorProject::deserialize(fixture().project);
    return project ? *project : EditorProject{};
}

void FrameSamplesAlone(benchmark::State& state)
{
    Fixture* ready = ready_fixture(state);
    if (!ready)
        return;
    Fixture& made = *ready;
    const EditorProject project = parsed_project();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto plan = made.app->state().renderer->frame_samples(made.warm.meta.id, project);
        total += std::chrono::steady_clock::now() - start;
        if (!plan) {
            state.SkipWithError(plan.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(plan->frames.size());
    }
    keep_time(state, "frame_samples", total);
}

// The plan made and written as the command does, on a thread of its own: what the command costs
// without the router and the pool.
void FrameSamplesAndJsonOnAThread(benchmark::State& state)
{
    Fixture* ready = ready_fixture(state);
    if (!ready)
        return;
    Fixture& made = *ready;
    const EditorProject project = parsed_project();
    std::chrono::steady_clock::duration total{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::thread([&] {
            auto plan = made.app->state().renderer->frame_samples(made.warm.meta.id, project);
            auto text = pellix_desktop_lib::commands::editor::preview_plan_text(*plan);
            bytes = text->size();
        }).join();
        total += std::chrono::steady_clock::now() - start;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    keep_time(state, "frame_samples and JSON on a thread", total);
}

PreviewPlan the_plan()
{
    auto plan = fixture().app->state().renderer->frame_samples(fixture().warm.meta.id, parsed_project());
    return plan ? std::move(*plan) : PreviewPlan{};
}

void PlanJsonOurs(benchmark::State& state)
{
    if (!ready_fixture(state))
        return;
    const PreviewPlan plan = the_plan();
    std::chrono::steady_clock::duration total{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto text = pellix_core::json::to_text(plan);
        total += std::chrono::steady_clock::now() - start;
        bytes = text->size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    keep_time(state, "plan JSON ours", total);
}

// The same plan as a nlohmann value (made untimed), dumped compact.
void PlanJsonNlohmann(benchmark::State& state)
{
    if (!ready_fixture(state))
        return;
    const nlohmann::json value = nlohmann::json::parse(*pellix_core::json::to_text(the_plan()));
    std::chrono::steady_clock::duration total{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = value.dump();
        total += std::chrono::steady_clock::now() - start;
        bytes = text.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    keep_time(state, "plan JSON nlohmann", total);
}

void FfmpegMicrophoneDecode(benchmark::State& state)
{
    if (!ready_fixture(state))
        return;
    const std::string movie = (fixture().source / "recording.mov").string();
    double total = 0;
    for (auto _ : state) {
        const auto run = pellix_bench::run_peer_process(
            {"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:a:1", "-f", "null", "-"});
        if (!run) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        total += run->seconds;
    }
    seconds_each["ffmpeg microphone decode"] = total / static_cast<double>(state.iterations());
}

void print_ratio(const char* what, const std::string& ours, const std::string& peer, double bound)
{
    if (!seconds_each.contains(ours) || !seconds_each.contains(peer))
        return;
    const double ratio = seconds_each[ours] / seconds_each[peer];
    fmt::print("{:<44} {:8.3f} ms / {:8.3f} ms = {:5.2f}x (bound {:.2f}x: {})\n", what, seconds_each[ours] * 1e3,
        seconds_each[peer] * 1e3, ratio, bound, ratio <= bound ? "within" : "OVER");
}

void print_under(const std::string& name, double bound_ms)
{
    if (!seconds_each.contains(name))
        return;
    const double ms = seconds_each[name] * 1e3;
    fmt::print("{:<44} {:8.3f} ms (bound {:.0f} ms: {})\n", name, ms, bound_ms, ms <= bound_ms ? "within" : "OVER");
}

} // namespace

BENCHMARK(LoadEditorCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(LoadEditorWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(FrameSamplesAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FrameSamplesAndJsonOnAThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PreviewPlanCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PlanJsonOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PlanJsonNlohmann)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FfmpegMicrophoneDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SpeechSpansFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SpeechSpansSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(AutoZoomCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AutoZoomWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(SpeedUpTypingCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SpeedUpTypingWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

int main(int argc, char** argv)
{
    // As the shell's start does, so that replies of a few MiB come from the heap as they do there.
    pellix_desktop_lib::shell::tune_heap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    fmt::print("\n");
    print_ratio("preview_plan / frame_samples", "preview_plan", "frame_samples", 1.25);
    print_ratio("preview_plan / the same on a bare thread", "preview_plan", "frame_samples and JSON on a thread", 1.25);
    print_ratio("plan JSON: ours / nlohmann dump", "plan JSON ours", "plan JSON nlohmann", 1.0);
    print_ratio("speech_spans first / ffmpeg decode", "speech_spans first", "ffmpeg microphone decode", 1.5);
    print_under("auto_zoom_regions warm", 5);
    print_under("speed_up_typing warm", 5);
    fmt::print("\n");
    for (const auto& [name, seconds] : seconds_each)
        fmt::print("{:<44} {:10.3f} ms\n", name, seconds * 1e3);
    benchmark::Shutdown();
    // The application goes before the statics it uses.
    fixture().app.reset();
    return 0;
}
