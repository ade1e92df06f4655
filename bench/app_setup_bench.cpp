// The application's setup (`app_setup`, run in this process as the shell runs it before its main
// loop) over folders after years of use, a library of 10,000 recordings with their bundles and 10
// interrupted bundles to recover, next to a first start on an empty data folder. Each start gets
// fresh folders; the wall time and this process's CPU time (every thread) from the call to its
// return, so neither the folders' copying and removal nor the services' shutdown count.
//
//   build/bench/pellix-app-setup-bench
//   taskset -c 0,1 build/bench/pellix-app-setup-bench
//
// The used folders are made once per run in a scratch folder, or kept in PELLIX_SETUP_BENCH_DIR
// and reused.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "pellix_core/log/log.hpp"
#include "pellix_testing/scoped_environment.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/test_services.hpp"
#include "process_cpu.hpp"
#include "shell/setup/app_setup.hpp"
#include "start_fixture.hpp"
#include "state/app_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace setup = pellix_desktop_lib::shell::setup;
namespace state = pellix_desktop_lib::state;

fs::path& used_template()
{
    static fs::path path;
    return path;
}

class NoWindows final : public pellix_desktop_lib::flow::WindowOperations {
public:
    void hide_main_window() override { }
    void show_main_window() override { }
};

void start(benchmark::State& bench, bool used)
{
    pellix_core::log::set_filter("off");
    double cpu_seconds = 0;
    std::size_t recovered = 0;
    for (auto _ : bench) {
        pellix_testing::ScratchFolder root;
        if (used)
            pellix_bench::copy_used_folders(used_template(), root.path());
        pellix_testing::ScopedEnvironment home{"HOME", (root / "home").string()};
        pellix_testing::ScopedEnvironment data{"XDG_DATA_HOME", (root / "data").string()};
        pellix_testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (root / "config").string()};
        pellix_testing::ScopedEnvironment audio{"PULSE_SERVER", std::string(pellix_testing::absent_audio_server)};
        auto managed = std::make_unique<state::ManagedState>();
        const auto started = std::chrono::steady_clock::now();
        const double before = pellix_bench::process_cpu_seconds();
        auto outcome = setup::app_setup({.windows = std::make_shared<NoWindows>(), .later = {}}, *managed);
        cpu_seconds += pellix_bench::process_cpu_seconds() - before;
        bench.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!outcome || !std::holds_alternative<setup::Started>(*outcome)) {
            bench.SkipWithError(outcome ? "another instance held the folder" : outcome.error().display().c_str());
            return;
        }
        recovered = managed->try_state<state::AppState>()->take_recovered_recordings().size();
        managed.reset();
    }
    if (used && recovered != static_cast<std::size_t>(pellix_bench::interrupted_bundles)) {
        bench.SkipWithError("not every interrupted bundle was recovered");
        return;
    }
    bench.counters["cpu_ms"] = cpu_seconds * 1000 / static_cast<double>(bench.iterations());
}

BENCHMARK_CAPTURE(start, empty, false)
    ->Name("app_setup/empty_data_folder")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(start, used, true)
    ->Name("app_setup/10000_recordings_10_interrupted")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::optional<pellix_testing::ScratchFolder> scratch;
    if (const char* kept = std::getenv("PELLIX_SETUP_BENCH_DIR"); kept != nullptr && *kept != '\0')
        used_template() = fs::path(kept) / "used-folders";
    else
        used_template() = scratch.emplace().path() / "used";
    if (const std::string failed = pellix_bench::make_used_folders(used_template()); !failed.empty()) {
        std::fprintf(stderr, "could not make the used folders: %s\n", failed.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
