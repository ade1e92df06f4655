// Throughput and memory of our JSON reader and writer, next to nlohmann's own DOM parse and dump
// of the same text in the same run, on two documents: a library-sized one (100,000 recording
// records) and a 100 MB array of small integers. Each reader reports `peak_MB`, the most it held
// through operator new above what it started with, and `peak_x_text`, that peak over the text's size.
//
//   build/bench/pellix-json-bench --benchmark_min_time=1

#include <algorithm>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_testing/allocation_meter.hpp"

namespace {

using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
namespace json = pellix_core::json;

constexpr std::size_t record_count = 100'000;

std::vector<RecordingMeta> make_records()
{
    std::vector<RecordingMeta> records(record_count);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const char* titles[] = {"Weekly sync", "Démo du produit", "Bug repro: export stalls at 99%",
        "Onboarding walkthrough", "Call with \"Acme\""};
    for (std::size_t at = 0; at < record_count; ++at) {
        RecordingMeta& meta = records[at];
        std::array<std::uint8_t, 16> bytes{};
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(next());
        bytes[6] = (bytes[6] & 0x0F) | 0x40;
        bytes[8] = (bytes[8] & 0x3F) | 0x80;
        meta.id = pellix_core::domain::recording::RecordingId(pellix_core::id::Uuid(bytes));
        meta.title = std::string(titles[at % std::size(titles)]) + " " + std::to_string(at);
        meta.kind = at % 7 == 0 ? RecordingKind::Call : RecordingKind::Screen;
        meta.created_at = pellix_core::time::UtcTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(at) * 97,
            static_cast<std::uint32_t>((next() % 1000) * 1'000'000));
        meta.duration_ms = static_cast<std::uint32_t>(next() % 3'600'000);
        meta.bundle_path =
            "/home/user/Videos/Pellix/" + meta.title.substr(0, 8) + "-" + meta.id.to_string().substr(0, 8) + ".pellix";
    }
    return records;
}

const std::vector<RecordingMeta>& records()
{
    static const std::vector<RecordingMeta> made = make_records();
    return made;
}

const std::string& text()
{
    static const std::string written = *json::to_text(records());
    return written;
}

constexpr std::size_t integer_text_size = 100'000'000;

// Integers from 0 to 999, about four bytes each with their comma.
const std::string& integer_text()
{
    static const std::string written = [] {
        std::string text = "[";
        text.reserve(integer_text_size + 8);
        std::uint32_t state = 12345;
        while (text.size() < integer_text_size) {
            state = state * 1664525u + 1013904223u;
            text += std::to_string((state >> 8) % 1000);
            text += ',';
        }
        text.back() = ']';
        return text;
    }();
    return written;
}

// Times `read` over `input` and reports the most memory one read held.
template <class Read>
void measure(benchmark::State& state, const std::string& input, Read read)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        pellix_testing::AllocationPeak meter;
        if (!read(input))
            state.SkipWithError("read failed");
        peak = std::max(peak, meter.bytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(input.size());
}

void PellixRead(benchmark::State& state)
{
    measure(state, text(), [](const std::string& input) {
        auto read = json::from_text<std::vector<RecordingMeta>>(input);
        return read && read->size() == record_count;
    });
}

// The tree alone: the part of our reader that does what nlohmann's parse does.
void PellixParseTree(benchmark::State& state)
{
    measure(state, text(), [](const std::string& input) { return json::parse(input).has_value(); });
}

void NlohmannParse(benchmark::State& state)
{
    measure(state, text(), [](const std::string& input) {
        auto document = nlohmann::json::parse(input);
        return document.size() == record_count;
    });
}

void PellixReadIntegers(benchmark::State& state)
{
    measure(state, integer_text(), [](const std::string& input) {
        auto read = json::from_text<std::vector<std::uint32_t>>(input);
        return read && !read->empty();
    });
}

void PellixParseTreeIntegers(benchmark::State& state)
{
    measure(state, integer_text(), [](const std::string& input) { return json::parse(input).has_value(); });
}

void NlohmannParseIntegers(benchmark::State& state)
{
    measure(state, integer_text(), [](const std::string& input) {
        auto document = nlohmann::json::parse(input);
        return !document.empty();
    });
}

void PellixWrite(benchmark::State& state)
{
    for (auto _ : state) {
        auto written = json::to_text(records());
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void NlohmannDump(benchmark::State& state)
{
    const nlohmann::json document = nlohmann::json::parse(text());
    for (auto _ : state) {
        auto written = document.dump();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(PellixRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixParseTree)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixReadIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixParseTreeIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParseIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
