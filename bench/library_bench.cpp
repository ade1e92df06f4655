// Latency of the library search on a library of 10,000 recordings whose transcripts hold 50 MiB
// of text, next to a plain LIKE '%term%' scan of the same transcripts table in the same run.
// Each benchmark times single calls and reports their median and 99th percentile.
//
//   build/bench/pellix-library-bench
//
// Transcripts are drawn from a synthetic vocabulary with Zipf-distributed word frequencies, as
// natural speech has. Query words are picked by how many transcripts hold them: "rare" words are
// in 0.05 % to 0.5 % of the transcripts (a name, a product, a topic), "moderate" ones in 0.5 % to
// 2 %, "common" ones in 15 % to 30 %. Every transcript match carries a snippet that FTS5 builds
// by tokenising that transcript again, so the time grows with the number of hits; the counter
// hits is the mean number of results per query.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include "pellix_storage/library/library.hpp"

namespace {

using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
using pellix_storage::library::Library;

constexpr std::size_t recording_count = 10'000;
constexpr std::size_t transcript_bytes = 50 * 1024 * 1024;
constexpr std::size_t vocabulary_size = 50'000;
constexpr std::size_t queries_per_kind = 32;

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

std::string random_word(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> length(5, 11);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string word(static_cast<std::size_t>(length(random)), 'a');
    for (char& c : word)
        c = static_cast<char>(letter(random));
    return word;
}

std::vector<std::string> make_vocabulary(std::mt19937_64& random)
{
    std::set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < vocabulary_size) {
        std::string word = random_word(random);
        if (seen.insert(word).second)
            words.push_back(std::move(word));
    }
    return words;
}

// Words whose document frequency lies in [low, high), taken evenly from the whole band.
std::vector<std::string> pick_words(const std::vector<std::string>& vocabulary,
    const std::vector<std::size_t>& document_counts, double low, double high)
{
    std::vector<std::string> band;
    for (std::size_t rank = 0; rank < vocabulary.size(); ++rank) {
        double share = static_cast<double>(document_counts[rank]) / recording_count;
        if (share >= low && share < high)
            band.push_back(vocabulary[rank]);
    }
    std::size_t wanted = std::min(band.size(), queries_per_kind * 3);
    std::vector<std::string> picked;
    for (std::size_t at = 0; at < wanted; ++at)
        picked.push_back(band[at * band.size() / wanted]);
    return picked;
}

RecordingMeta make_record(std::mt19937_64& random, std::size_t index, const std::vector<std::string>& vocabulary)
{
    std::array<std::uint8_t, 16> bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    RecordingMeta meta;
    meta.id = RecordingId(pellix_core::id::Uuid(bytes));
    meta.title = fmt::format("Recording {} {}", index, vocabulary[random() % vocabulary.size()]);
    meta.kind = index % 7 == 0 ? RecordingKind::Call : RecordingKind::Screen;
    meta.created_at = pellix_core::time::UtcTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(index) * 97, 0);
    meta.duration_ms = static_cast<std::uint32_t>(random() % 3'600'000);
    meta.bundle_path = pellix_core::domain::recording::BundlePath(
        fmt::format("/home/user/Videos/Pellix/Recording-{}.pellix", meta.id.to_string().substr(0, 8)));
    return meta;
}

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

    std::mt19937_64 random(20250301);
    std::vector<std::string> vocabulary = make_vocabulary(random);
    std::vector<double> weights(vocabulary.size());
    for (std::size_t rank = 0; rank < weights.size(); ++rank)
        weights[rank] = 1.0 / static_cast<double>(rank + 1);
    std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
    std::vector<std::size_t> document_counts(vocabulary.size());
    std::vector<std::size_t> last_document(vocabulary.size(), SIZE_MAX);

    std::size_t per_transcript = transcript_bytes / recording_count;
    for (std::size_t index = 0; index < recording_count; ++index) {
        RecordingMeta meta = make_record(random, index, vocabulary);
        std::string body;
        while (body.size() < per_transcript) {
            std::size_t rank = zipf(random);
            if (last_document[rank] != index) {
                last_document[rank] = index;
                ++document_counts[rank];
            }
            body.append(vocabulary[rank]).push_back(index % 13 == 0 && body.size() % 9 == 0 ? '.' : ' ');
        }
        fill.text_bytes += body.size();
        if (filled)
            continue;
        if (!fill.library->insert(meta) || !fill.library->set_transcript(meta.id, body)) {
            std::fprintf(stderr, "filling the library failed\n");
            std::abort();
        }
    }
    fill.rare_words = pick_words(vocabulary, document_counts, 0.0005, 0.005);
    fill.moderate_words = pick_words(vocabulary, document_counts, 0.005, 0.02);
    fill.common_words = pick_words(vocabulary, document_counts, 0.15, 0.30);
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
        std::vector<std::string> picked = query_words(words, index++, terms);
        std::string query = fmt::format("{}", fmt::join(picked, " "));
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
