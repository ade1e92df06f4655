// Latency of the library search on a library of 10,000 recordings whose transcripts hold 50 MiB
// of text, next to a plain LIKE '%term%' scan of the same transcripts table in the same run.
// Each benchmark times single calls and reports their median and 99th percentile.
//
//   build/bench/pellix-library-bench
//
// The library and its query words come from library_filler.hpp. Every transcript match carries a
// snippet that FTS5 builds by tokenising that transcript again, so the time grows with the number
// of hits; the counter hits is the mean number of results per query.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include "library_filler.hpp"
#include "pellix_storage/library/library.hpp"

namespace {

using pellix_storage::library::Library;

struct Fixture {
    Fixture();

    std::filesystem::path folder;
    std::optional<Library> library;
    sqlite3* raw = nullptr;
    std::vector<std::string> rare_words;
    std::vector<std::string> moderate_words;
    std::vector<std::string> common_words;
    std::size_t text_bytes = 0;
    bool keep_folder = false;

    ~Fixture()
    {
        sqlite3_close_v2(raw);
        library.reset();
        if (keep_folder)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture::Fixture()
{
    Fixture& fill = *this;
    // A folder named by PELLIX_LIBRARY_BENCH_DIR is kept, and a library already filled there is
    // used again (the texts are generated from a fixed seed, so they are the same).
    const char* kept = std::getenv("PELLIX_LIBRARY_BENCH_DIR");
    keep_folder = kept != nullptr && *kept != '\0';
    fill.folder = keep_folder
        ? std::filesystem::path(kept)
        : std::filesystem::temp_directory_path() / fmt::format("pellix-library-bench-{}", getpid());
    std::filesystem::create_directories(fill.folder);
    bool filled = std::filesystem::exists(fill.folder / "library.sqlite");
    auto opened = Library::open(fill.folder);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().display().c_str());
        std::abort();
    }
    fill.library.emplace(std::move(*opened));

    pellix_bench::LibraryFill filled_words = pellix_bench::fill_library(*fill.library, filled);
    fill.rare_words = std::move(filled_words.rare_words);
    fill.moderate_words = std::move(filled_words.moderate_words);
    fill.common_words = std::move(filled_words.common_words);
    fill.text_bytes = filled_words.text_bytes;
    sqlite3_open_v2((fill.folder / "library.sqlite").c_str(), &fill.raw, SQLITE_OPEN_READONLY, nullptr);
    // The library reads its records once and again only after a change; the figures are those
    // of a library in use, not of its first search.
    if (!fill.library->list()) {
        std::fprintf(stderr, "listing the library failed\n");
        std::abort();
    }
}

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Query i of a kind: `terms` words taken in turn from the list.
std::vector<std::string> query_words(const std::vector<std::string>& words, std::size_t index, std::size_t terms)
{
    std::vector<std::string> picked;
    for (std::size_t term = 0; term < terms; ++term)
        picked.push_back(words[(index * terms + term) % words.size()]);
    return picked;
}

void report(benchmark::State& state, std::vector<double>& milliseconds, std::size_t hits)
{
    std::ranges::sort(milliseconds);
    auto at = [&](double quantile) {
        return milliseconds[std::min(
            milliseconds.size() - 1, static_cast<std::size_t>(quantile * milliseconds.size()))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(milliseconds.size());
    state.counters["MiB"] = static_cast<double>(fixture().text_bytes) / (1024.0 * 1024.0);
}

void search(benchmark::State& state, const std::vector<std::string>& words)
{
    std::size_t terms = static_cast<std::size_t>(state.range(0));
    std::vector<double> milliseconds;
    std::size_t hits = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        std::string query = pellix_bench::query_of(words, index++, terms);
        auto start = std::chrono::steady_clock::now();
        auto found = fixture().library->search(query);
        auto stop = std::chrono::steady_clock::now();
        if (!found) {
            state.SkipWithError(found.error().display().c_str());
            return;
        }
        hits += found->size();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    report(state, milliseconds, hits);
}

void like_scan(benchmark::State& state, const std::vector<std::string>& words)
{
    std::size_t terms = static_cast<std::size_t>(state.range(0));
    std::string sql = "SELECT recording_id FROM transcripts WHERE body LIKE ?1";
    for (std::size_t term = 2; term <= terms; ++term)
        sql += fmt::format(" AND body LIKE ?{}", term);
    std::vector<double> milliseconds;
    std::size_t hits = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        std::vector<std::string> picked = query_words(words, index++, terms);
        auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(fixture().raw, sql.c_str(), -1, &statement, nullptr);
        for (std::size_t term = 0; term < terms; ++term) {
            std::string pattern = "%" + picked[term] + "%";
            sqlite3_bind_text(statement, static_cast<int>(term + 1), pattern.c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++hits;
        sqlite3_finalize(statement);
        auto stop = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    report(state, milliseconds, hits);
}

void BM_Search_RareWords(benchmark::State& state)
{
    search(state, fixture().rare_words);
}
void BM_LikeScan_RareWords(benchmark::State& state)
{
    like_scan(state, fixture().rare_words);
}
void BM_Search_ModerateWords(benchmark::State& state)
{
    search(state, fixture().moderate_words);
}
void BM_LikeScan_ModerateWords(benchmark::State& state)
{
    like_scan(state, fixture().moderate_words);
}
void BM_Search_CommonWords(benchmark::State& state)
{
    search(state, fixture().common_words);
}
void BM_LikeScan_CommonWords(benchmark::State& state)
{
    like_scan(state, fixture().common_words);
}

} // namespace

BENCHMARK(BM_Search_RareWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeScan_RareWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_ModerateWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeScan_ModerateWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_CommonWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeScan_CommonWords)->Arg(1)->Arg(2)->Arg(3)->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
