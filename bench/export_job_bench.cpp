// The export job of a 1 h recording at 60 fps (216,000 frames, each with a cursor, its trail, a
// click ring and three masks): built, written as its text, and read back by the media module's
// strict reader, next to nlohmann's `json::parse` of the same text into its tree in the same run.
// Each reports `peak_MB`, the most it held through operator new above what it started with;
// `text_MB` is the size of the job text.
//
//   build/bench/pellix-export-job-bench
//   taskset -c 0,1 build/bench/pellix-export-job-bench

#include <algorithm>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "export/job/read_export_job.hpp"
#include "pellix_export/job/build_export_job.hpp"
#include "pellix_export/job/job_text.hpp"
#include "pellix_testing/allocation_meter.hpp"

namespace {

namespace editor = pellix_core::domain::editor;
namespace exporting = pellix_core::domain::exporting;
using pellix_export::job::ExportJob;
using pellix_export::job::JobInputs;

// Fixtures form a chain of function-local statics: `text()` asks `job()`, which asks
// `recording()`, so each is made once, on first use, and then shared. Each benchmark function
// calls the fixture it needs before `measure`, which keeps that one-time work out of its own loop.
// `measure` then runs the given work under a fresh allocation meter each time and keeps the
// largest peak. Results are locals of the work, so the times include freeing them.
constexpr std::uint32_t hour_ms = 3'600'000;

struct Recording {
    editor::EditorProject project;
    editor::PreviewPlan plan;
    std::vector<editor::AudioTrackKind> tracks{editor::AudioTrackKind::System, editor::AudioTrackKind::Microphone};
    std::vector<std::uint32_t> clicks;

    Recording()
    {
        project.segments = {{0, hour_ms, 1}};
        project.style.cursor.click_sound = true;
        for (std::uint32_t k = 0; k < 3; ++k)
            project.masks.push_back({0, hour_ms, editor::MaskKind::Blur, {0.1 * k, 0.2, 0.15, 0.1}});
        plan.interval_ms = 33;
        // 3,600,000 / 33 is 109,090 in whole numbers, and the extra one counts the sample at 0:
        // 109,091 samples, the last at 3,599,970 ms, just inside the hour.
        const std::uint32_t count = hour_ms / plan.interval_ms + 1;
        plan.frames.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            editor::FrameSample& s = plan.frames.emplace_back();
            s.t = i * plan.interval_ms;
            const double phase = i / 997.0;
            // Only the fraction of `phase` is used, so the zoom climbs from 1 towards 1.5 and
            // drops back every 997 samples, about 33 s. Sample 1,496 has phase 1.5005 and zoom
            // 1.25.
            s.zoom = 1 + 0.5 * (phase - static_cast<int>(phase));
            s.focus_x = 0.3 + phase / 1e4;
            s.focus_y = 0.6 - phase / 2e4;
            s.cursor = editor::CursorSample{0.25 + phase / 1e3, 0.75 - phase / 3e3, 0.95, 1, "arrow"};
            s.ripples = {{0.4, 0.6, (i % 30) / 30.0}};
            s.camera_flip = (i % 100) / 100.0;
        }
        // Gives 2,400 clicks, the last at 3,599,000 ms.
        for (std::uint32_t t = 500; t < hour_ms; t += 1500)
            clicks.push_back(t);
    }

    JobInputs inputs() const
    {
        JobInputs in;
        in.media_path = "/home/user/Videos/Pellix/Demo.pellix/recording.mov";
        in.camera_path = "/home/user/Videos/Pellix/Demo.pellix/webcam.mov";
        in.output_path = "/home/user/Videos/Pellix/Exports/Demo.mp4";
        in.settings.format = exporting::ExportFormat::Mp4;
        in.settings.resolution = exporting::ExportResolution::P1080;
        in.settings.fps = 60;
        in.source_width = 1920;
        in.source_height = 1080;
        // The inputs point into this object rather than owning the project and plan, so the
        // Recording must outlive them; the static in `recording()` does.
        in.project = &project;
        in.samples = &plan;
        in.track_kinds = tracks;
        in.clicks = clicks;
        return in;
    }
};

const Recording& recording()
{
    static const Recording made;
    return made;
}

const ExportJob& job()
{
    static const ExportJob built = *pellix_export::job::build_export_job(recording().inputs());
    return built;
}

const std::string& text()
{
    static const std::string written = *pellix_export::job::export_job_text(job());
    return written;
}

template <class Work>
void measure(benchmark::State& state, Work work)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        pellix_testing::AllocationPeak meter;
        work();
        peak = std::max(peak, meter.bytes());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // Evaluated after the loop, so when `Build` runs first, making the job and its text here adds
    // nothing to its time or peak.
    state.counters["text_MB"] = static_cast<double>(text().size()) / 1e6;
}

void Build(benchmark::State& state)
{
    recording();
    measure(state, [] {
        auto built = pellix_export::job::build_export_job(recording().inputs());
        // 3,600 s at 60 fps is 216,000 frames. A failed or short build ends the whole process, so
        // no figures come from a smaller job.
        if (!built || built->frames.size() != 216'000)
            std::abort();
        benchmark::DoNotOptimize(built);
    });
}

void Write(benchmark::State& state)
{
    job();
    measure(state, [] {
        auto written = pellix_export::job::export_job_text(job());
        benchmark::DoNotOptimize(written);
    });
}

void Read(benchmark::State& state)
{
    text();
    measure(state, [] {
        auto read = pellix_bridge::exporting::job::read_export_job(text());
        if (!read || read->frames.size() != 216'000)
            std::abort();
        benchmark::DoNotOptimize(read);
    });
}

void NlohmannParse(benchmark::State& state)
{
    text();
    measure(state, [] {
        auto tree = nlohmann::json::parse(text());
        benchmark::DoNotOptimize(tree);
    });
}

BENCHMARK(Build)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Read)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
