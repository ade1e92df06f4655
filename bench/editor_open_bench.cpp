// Opening a long recording in the editor: the render service loading its pointer and key tracks
// through a cold cache (a new service each time, the files read and parsed), next to nlohmann's
// parse of every line of the same two files in the same run; and a warm `editor_state` (the tracks
// cached, "editor.json" absent, so the default document and its zoom regions are built, and the
// movie's audio tracks listed by the media module).
//
// The recording is 30 minutes long: 120 pointer lines a second as the recorder writes them (a
// press every few seconds) and 3,000 key lines.
//
//   build/bench/pellix-editor-open-bench
//   taskset -c 0,1 build/bench/pellix-editor-open-bench

#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pellix_render/service/render_service.hpp"
#include "pellix_render/tracks/track_text.hpp"
#include "pellix_testing/fixture_bundle.hpp"

namespace {

using pellix_render::service::RenderService;

constexpr std::uint32_t duration_ms = 30 * 60 * 1000;
constexpr std::uint32_t cursor_interval_ms = 1000 / 120;
constexpr std::uint32_t key_lines = 3'000;

std::string cursor_text()
{
    std::string text;
    std::uint32_t state = 12345;
    const char* kinds[] = {"arrow", "ibeam", "pointer"};
    for (std::uint32_t index = 0; index < duration_ms / 1000 * 120; ++index) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t t = index * 1000 / 120;
        const bool pressed = index % 400 < 12;
        text += fmt::format("{{\"t\":{},\"x\":{:.5f},\"y\":{:.5f},\"b\":{},\"c\":\"{}\"}}\n", t,
            (state >> 8) % 100000 / 100000.0, (state >> 12) % 100000 / 100000.0, pressed ? 1 : 0,
            kinds[(index / 600) % 3]);
    }
    return text;
}

std::string keys_text()
{
    std::string text;
    const char* shortcuts[] = {"", "Ctrl+S", "Ctrl+Shift+Z", "⇧⌘S", ""};
    for (std::uint32_t index = 0; index < key_lines; ++index)
        text += fmt::format("{{\"k\":\"{}\",\"t\":{}}}\n", shortcuts[index % 5], index * (duration_ms / key_lines));
    return text;
}

struct Recording {
    pellix_testing::FixtureBundle bundle{{.duration_ms = duration_ms}};
    std::string cursor = cursor_text();
    std::string keys = keys_text();

    Recording()
    {
        bundle.write("cursor.jsonl", cursor);
        bundle.write("keys.jsonl", keys);
        if (const std::string failed = bundle.make_screen_movie(); !failed.empty())
            fmt::print(stderr, "could not make recording.mov: {}\n", failed);
    }
};

Recording& recording()
{
    static Recording made;
    return made;
}

std::size_t line_count()
{
    return static_cast<std::size_t>(std::ranges::count(recording().cursor, '\n') + std::ranges::count(recording().keys, '\n'));
}

void report(benchmark::State& state)
{
    const auto lines = static_cast<double>(line_count());
    state.counters["lines"] = lines;
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}

void ColdTrackLoad(benchmark::State& state)
{
    Recording& made = recording();
    for (auto _ : state) {
        const auto service = RenderService::create(made.bundle.library(), {});
        auto cursor = service->cursor_track(made.bundle.id());
        auto keys = service->keys_track(made.bundle.id());
        if (!cursor || !*cursor || !keys || !*keys) {
            state.SkipWithError("the tracks did not load");
            return;
        }
        benchmark::DoNotOptimize((*cursor)->size() + (*keys)->times.size());
    }
    report(state);
}

// The files read the same way, each line given to nlohmann's DOM parser.
void NlohmannLineParse(benchmark::State& state)
{
    Recording& made = recording();
    for (auto _ : state) {
        std::size_t values = 0;
        for (const char* name : {"cursor.jsonl", "keys.jsonl"}) {
            const auto text = pellix_render::tracks::read_track_file(made.bundle.file(name));
            if (!text || !*text) {
                state.SkipWithError("the files did not read");
                return;
            }
            pellix_render::tracks::for_each_track_line(**text, [&values](std::string_view line) {
                const auto value = nlohmann::json::parse(line, nullptr, false);
                values += value.is_discarded() ? 0 : value.size();
            });
        }
        benchmark::DoNotOptimize(values);
    }
    report(state);
}

void WarmEditorState(benchmark::State& state)
{
    Recording& made = recording();
    const auto service = RenderService::create(made.bundle.library(), pellix_macos_bridge::ffi::BridgeApi::linked());
    if (!service->editor_state(made.bundle.id(), {})) {
        state.SkipWithError("the recording did not open");
        return;
    }
    for (auto _ : state) {
        auto opened = service->editor_state(made.bundle.id(), {});
        benchmark::DoNotOptimize(opened->clicks.size());
    }
    const auto opened = service->editor_state(made.bundle.id(), {});
    state.counters["clicks"] = static_cast<double>(opened->clicks.size());
    state.counters["zoom_regions"] = static_cast<double>(opened->project.zoom.regions.size());
}

BENCHMARK(ColdTrackLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(NlohmannLineParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(WarmEditorState)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

BENCHMARK_MAIN();
