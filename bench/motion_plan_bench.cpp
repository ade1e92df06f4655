// The motion of every preview frame: the plan of a 30-minute and a 1-hour recording (120 cursor
// lines a second with a click every 10 s, 2,000 key presses, speech spans, face points every
// 200 ms, 60 zoom regions), computed and its text streamed out, reporting `peak_MB` (the most it
// held through operator new), `plan_MB` (what the finished plan holds) and `json_MB`; and the
// 30-minute one with its whole text in memory, as `serialize` makes it. Beside it, on the first
// 5 minutes, the plan and a naive form that finds each frame's cursor position, activity, key press
// and face point by scanning the whole lists from the start; the naive form does only those
// look-ups and none of the motion, so the ratio between the two understates the plan's lead.
// Last, one million `sample_at` calls at scattered times.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "pellix_core/json/writer.hpp"
#include "pellix_render/motion/frame_samples.hpp"
#include "pellix_render/motion/sample_at.hpp"
#include "pellix_testing/allocation_meter.hpp"

namespace {

namespace editor = pellix_core::domain::editor;
using namespace pellix_render;

struct Recording {
    std::uint32_t duration_ms = 0;
    editor::EditorProject project;
    std::vector<tracks::CursorEvent> events;
    std::vector<tracks::KeyPress> presses;
    std::vector<service::VoiceSpan> spans;
    std::vector<face::FacePoint> faces;
    std::vector<zoom::CursorClick> clicks;

    motion::MotionInputs inputs() const { return {duration_ms, &project, events, presses, spans, faces, clicks, {}}; }
};

Recording recording(std::uint32_t minutes)
{
    Recording r;
    r.duration_ms = minutes * 60'000;
    for (std::uint32_t i = 0; i * 25 / 3 <= r.duration_ms; ++i) {
        const std::uint32_t t = i * 25 / 3; // 120 lines a second
        const double phase = t / 3000.0;
        const bool pressed = t % 10'000 < 80;
        r.events.push_back({t, 0.5 + 0.4 * std::sin(phase), 0.5 + 0.4 * std::cos(phase * 0.7), pressed,
            std::string(t % 20'000 < 10'000 ? "arrow" : "ibeam")});
    }
    for (std::uint32_t k = 0; k < 2000; ++k)
        r.presses.push_back({k * (r.duration_ms / 2000), "Ctrl+" + std::string(1, static_cast<char>('A' + k % 26))});
    for (std::uint32_t t = 0; t + 4000 < r.duration_ms; t += 9000)
        r.spans.push_back({t, t + (t % 27'000 == 0 ? 1500u : 4000u)});
    for (std::uint32_t t = 0; t <= r.duration_ms; t += 200)
        r.faces.push_back({static_cast<double>(t), 0.5 + 0.1 * std::sin(t / 5000.0), 0.45});
    const std::uint32_t gap = r.duration_ms / 60;
    for (std::uint32_t k = 0; k < 60; ++k) {
        editor::ZoomFocus focus = editor::zoom_focus::Cursor{};
        if (k % 3 == 1)
            focus = editor::zoom_focus::Point{0.3, 0.6};
        r.project.zoom.regions.push_back({k * gap + 1000, k * gap + 1000 + gap / 2, 2.0, focus, k % 5 == 4});
    }
    auto& style = r.project.style;
    style.cursor.smoothing = 0.5;
    style.cursor.hide_when_idle = true;
    style.cursor.click_effect = true;
    style.cursor.loop_position = true;
    style.camera.hide_when_silent = true;
    style.camera.follow_face = true;
    r.project.segments = {{0, r.duration_ms, 1}};
    r.clicks = zoom::cursor_clicks(r.events);
    return r;
}

std::size_t plan_bytes(const editor::PreviewPlan& plan)
{
    std::size_t bytes = plan.frames.capacity() * sizeof(editor::FrameSample);
    for (const auto& f : plan.frames) {
        bytes += f.ripples.capacity() * sizeof(editor::Ripple);
        if (f.cursor && f.cursor->kind.size() > 15)
            bytes += f.cursor->kind.capacity() + 1;
        if (f.keys && f.keys->text.size() > 15)
            bytes += f.keys->text.capacity() + 1;
    }
    return bytes;
}

// Where the plan's text goes: counted and dropped, as a pipe to the editor would take it.
struct CountingOutput final : pellix_core::json::TextOutput {
    std::size_t bytes = 0;
    bool write(std::string_view text) override
    {
        benchmark::DoNotOptimize(text.data());
        bytes += text.size();
        return true;
    }
};

void PlanAndSerialise(benchmark::State& state)
{
    const Recording r = recording(static_cast<std::uint32_t>(state.range(0)));
    std::size_t peak = 0, own = 0, json = 0;
    for (auto _ : state) {
        pellix_testing::AllocationPeak meter;
        auto plan = motion::plan_motion(r.inputs());
        CountingOutput output;
        if (!plan || !plan->serialize_to(output))
            state.SkipWithError("no plan");
        peak = std::max(peak, meter.bytes());
        own = plan_bytes(*plan);
        json = output.bytes;
    }
    state.counters["frames"] = r.duration_ms / 33 + 1;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["plan_MB"] = static_cast<double>(own) / 1e6;
    state.counters["json_MB"] = static_cast<double>(json) / 1e6;
}
BENCHMARK(PlanAndSerialise)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

// The plan's whole text in memory, as `serialize` makes it for a reply.
void PlanAndWholeText(benchmark::State& state)
{
    const Recording r = recording(static_cast<std::uint32_t>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        pellix_testing::AllocationPeak meter;
        auto plan = motion::plan_motion(r.inputs());
        auto text = plan->serialize();
        benchmark::DoNotOptimize(text);
        peak = std::max(peak, meter.bytes());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(PlanAndWholeText)->Arg(30)->Unit(benchmark::kMillisecond);

// The computation alone, without the JSON text, to tell the two costs apart.
void PlanOnly(benchmark::State& state)
{
    const Recording r = recording(static_cast<std::uint32_t>(state.range(0)));
    std::size_t peak = 0;
    for (auto _ : state) {
        pellix_testing::AllocationPeak meter;
        benchmark::DoNotOptimize(motion::plan_motion(r.inputs()));
        peak = std::max(peak, meter.bytes());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(PlanOnly)->Arg(30)->Unit(benchmark::kMillisecond);

void PlanFirstFiveMinutes(benchmark::State& state)
{
    const Recording r = recording(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(motion::plan_motion(r.inputs()));
}
BENCHMARK(PlanFirstFiveMinutes)->Unit(benchmark::kMillisecond);

void NaiveLookupsFirstFiveMinutes(benchmark::State& state)
{
    const Recording r = recording(5);
    for (auto _ : state) {
        double sum = 0;
        for (std::uint32_t t = 0; t <= r.duration_ms; t += 33) {
            std::size_t i = 0;
            std::uint32_t last_change = 0;
            for (std::size_t k = 0; k < r.events.size(); ++k) {
                if (r.events[k].t > t)
                    continue;
                ++i;
                if (k == 0 || std::abs(r.events[k].x - r.events[k - 1].x) > 0.0001 ||
                    std::abs(r.events[k].y - r.events[k - 1].y) > 0.0001 || r.events[k].b != r.events[k - 1].b)
                    last_change = r.events[k].t;
            }
            const tracks::KeyPress* press = nullptr;
            for (const auto& p : r.presses)
                if (p.t <= t)
                    press = &p;
            const face::FacePoint* face = nullptr;
            for (const auto& p : r.faces)
                if (p.t <= t)
                    face = &p;
            sum += static_cast<double>(i + last_change) + (press ? press->t : 0) + (face ? face->x : 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(NaiveLookupsFirstFiveMinutes)->Unit(benchmark::kMillisecond);

void SampleAtMillionTimes(benchmark::State& state)
{
    const Recording r = recording(30);
    const auto plan = *motion::plan_motion(r.inputs());
    for (auto _ : state) {
        double t = 0;
        for (int k = 0; k < 1'000'000; ++k) {
            t = std::fmod(t + 7919.37, static_cast<double>(r.duration_ms));
            benchmark::DoNotOptimize(motion::sample_at(plan, t));
        }
    }
    state.counters["s_per_call"] =
        benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SampleAtMillionTimes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
