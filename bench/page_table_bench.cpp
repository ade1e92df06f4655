// Serving the interface's script from the page table, decompressed on every request as the
// shell does, next to reading the same bytes from a plain file. Target: under 5 ms a request.

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "pellix_testing/scratch_folder.hpp"
#include "shell/page_table.hpp"

namespace {

using pellix_desktop_lib::shell::PageTable;

std::string script_key()
{
    for (const auto& page : PageTable::compiled().pages()) {
        if (page.key.ends_with(".js"))
            return std::string(page.key);
    }
    return {};
}

void BM_ServeScriptFromTable(benchmark::State& state)
{
    const std::string key = script_key();
    std::size_t served = 0;
    for (auto _ : state) {
        auto page = PageTable::compiled().lookup(key);
        served = page->bytes.size();
        benchmark::DoNotOptimize(page->bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * served));
    state.counters["bytes"] = static_cast<double>(served);
}

void BM_ReadScriptFromPlainFile(benchmark::State& state)
{
    pellix_testing::ScratchFolder folder;
    const auto file = folder / "index.js";
    const std::string bytes = PageTable::compiled().lookup(script_key())->bytes;
    std::ofstream(file, std::ios::binary) << bytes;
    for (auto _ : state) {
        // As a file server would: the size first, then one read into a buffer of that size.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        std::string read(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ServeScriptFromTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScriptFromPlainFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
