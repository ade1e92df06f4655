// Throughput and memory of our JSON reader and writer, next to nlohmann's own DOM parse and dump
// of the same text in the same run, on a library-sized document (100,000 recording records), a
// 100 MB array of small integers, and the shapes that cost a tree most per byte of text: 20 MB
// arrays of one-character strings, of empty objects, and of records nesting as deep as a document
// may. Each reader reports `peak_MB`, the most it held through operator new above what it started
// with, and `peak_x_text`, that peak over the text's size. `Read` is the typed reader (text to
// records), `ParseTree` our tree alone, `NlohmannParse` nlohmann's DOM.
//
//   build/bench/pellix-json-bench --benchmark_min_time=1

#include <algorithm>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_testing/allocation_meter.hpp"
#include "pellix_testing/json_shapes.hpp"

namespace {

using pellix_testing::array_of;
using pellix_testing::Flag;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;
namespace json = pellix_core::json;

// Input texts are function-local statics, built on first use from fixed seeds or repeated
// elements, so every reader in a run gets the same bytes and later runs get them again. Each
// reading benchmark passes its text and a small check to `measure`, which times the check, meters
// its allocations and turns the totals into throughput and peak counters. The text is made while
// the arguments are evaluated, before the loop starts. The two writers keep their own loops and
// report throughput only.
constexpr std::size_t record_count = 100'000;

std::vector<RecordingMeta> make_records()
{
    std::vector<RecordingMeta> records(record_count);
    // Start of a xorshift sequence, which must not be zero or every later value would be zero too.
    // Each record takes 18 draws in a fixed order, so adding or moving a draw changes all the data
    // after it.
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
        // Sets the version 4 and variant bits of a random UUID and leaves the rest: 0xAB in byte 6
        // becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
        bytes[6] = (bytes[6] & 0x0F) | 0x40;
        bytes[8] = (bytes[8] & 0x3F) | 0x80;
        meta.id = pellix_core::domain::recording::RecordingId(pellix_core::id::Uuid(bytes));
        meta.title = std::string(titles[at % std::size(titles)]) + " " + std::to_string(at);
        meta.kind = at % 7 == 0 ? RecordingKind::Call : RecordingKind::Screen;
        // Records lie 97 s apart. The second argument is a multiple of 1,000,000 up to
        // 999,000,000, so it fits in 32 bits.
        meta.created_at = pellix_core::time::UtcTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(at) * 97,
            static_cast<std::uint32_t>((next() % 1000) * 1'000'000));
        meta.duration_ms = static_cast<std::uint32_t>(next() % 3'600'000);
        // `substr` counts bytes, not characters. In the accented title the first eight bytes end
        // right after "du", on a character boundary; a new title should also be checked so that
        // the cut does not split a character and leave invalid UTF-8.
        meta.bundle_path = pellix_core::domain::recording::BundlePath(
            "/home/user/Videos/Pellix/" + meta.title.substr(0, 8) + "-" + meta.id.to_string().substr(0, 8) + ".pellix");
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
        // The loop can overshoot by at most three bytes, as a pass adds up to three digits and a
        // comma, so the eight spare bytes rule out a reallocation.
        text.reserve(integer_text_size + 8);
        std::uint32_t state = 12345;
        while (text.size() < integer_text_size) {
            // Unsigned arithmetic wraps at 32 bits, as this generator needs. The lowest bits of
            // such a sequence repeat quickly, so the next line drops eight of them. The first pass
            // gives 87,628,868, which shifts to 342,300 and leaves 300, so the text starts with
            // "[300,".
            state = state * 1664525u + 1013904223u;
            text += std::to_string((state >> 8) % 1000);
            text += ',';
        }
        // Replaces the comma after the last number, which strict JSON would reject.
        text.back() = ']';
        return text;
    }();
    return written;
}

constexpr std::size_t shape_text_size = 20'000'000;

const std::string& short_strings_text()
{
    static const std::string written = array_of(R"("a")", shape_text_size);
    return written;
}

const std::string& empty_objects_text()
{
    static const std::string written = array_of("{}", shape_text_size);
    return written;
}

// Records whose one unknown member nests as deep as a document may.
const std::string& deep_nesting_text()
{
    static const std::string written = array_of(pellix_testing::deeply_nested_flag(), shape_text_size);
    return written;
}

// Times `read` over `input` and reports the most memory one read held.
template <class Read>
void measure(benchmark::State& state, const std::string& input, Read read)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        // A new meter for each iteration makes every peak start from what is held at that moment,
        // so the input text itself is not counted. The result dies inside `read`, so freeing it is
        // part of the time.
        pellix_testing::AllocationPeak meter;
        if (!read(input))
            state.SkipWithError("read failed");
        peak = std::max(peak, meter.bytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    // A peak of 250 MB on the 100 MB text gives 2.5.
    state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(input.size());
}

void PellixRead(benchmark::State& state)
{
    measure(state, text(), [](const std::string& input) {
        auto read = json::from_text<std::vector<RecordingMeta>>(input);
        // The count catches a reader that succeeds but loses records.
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

template <class T>
void PellixReadShape(benchmark::State& state, const std::string& (*shape)())
{
    // `shape` arrives as a function rather than as text, so nothing is built at registration, and
    // a shape that the benchmark filter leaves out costs no time or memory.
    measure(state, shape(), [](const std::string& input) {
        auto read = json::from_text<T>(input);
        return read && !read->empty();
    });
}

void PellixReadStrings(benchmark::State& state, const std::string& (*shape)())
{
    PellixReadShape<std::vector<std::string>>(state, shape);
}

void PellixReadFlags(benchmark::State& state, const std::string& (*shape)())
{
    // Serves both the empty objects and the nested ones, so `Flag` has to accept an object with no
    // members and one with an unknown member; otherwise the run is reported as failed.
    PellixReadShape<std::vector<Flag>>(state, shape);
}

void PellixParseTreeShape(benchmark::State& state, const std::string& (*shape)())
{
    measure(state, shape(), [](const std::string& input) { return json::parse(input).has_value(); });
}

void NlohmannParseShape(benchmark::State& state, const std::string& (*shape)())
{
    measure(state, shape(), [](const std::string& input) {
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
    // Parsed once ahead of the loop, so that only `dump` is timed.
    const nlohmann::json document = nlohmann::json::parse(text());
    for (auto _ : state) {
        auto written = document.dump();
        benchmark::DoNotOptimize(written);
    }
    // Counted by the size of our text, not of the dump, so both writers' rates are per byte of the
    // same document even if the two outputs differ in length.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(PellixRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixParseTree)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixReadIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixParseTreeIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannParseIntegers)->Unit(benchmark::kMillisecond);
// The shape's function is bound here, and the second argument only names the case, as in
// "PellixReadStrings/ShortStrings".
BENCHMARK_CAPTURE(PellixReadStrings, ShortStrings, short_strings_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PellixParseTreeShape, ShortStrings, short_strings_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParseShape, ShortStrings, short_strings_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PellixReadFlags, EmptyObjects, empty_objects_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PellixParseTreeShape, EmptyObjects, empty_objects_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParseShape, EmptyObjects, empty_objects_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PellixReadFlags, DeepNesting, deep_nesting_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PellixParseTreeShape, DeepNesting, deep_nesting_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NlohmannParseShape, DeepNesting, deep_nesting_text)->Unit(benchmark::kMillisecond);
BENCHMARK(PellixWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannDump)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
