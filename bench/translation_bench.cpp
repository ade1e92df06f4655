// Translating 200 caption-like texts from English to Spanish through the media module: as one
// batch (one Apertium run, as caption translation sends them) and as 200 calls of one text each,
// in the same run, each reported in seconds per text. The peer is the `apertium` command line
// given the same batch document as a file, which shows what the module adds to Apertium's own
// time (listing the modes, feeding the texts, reading the answers).
//
//   build/bench/pellix-translation-bench
//   taskset -c 0,1 build/bench/pellix-translation-bench

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "PellixBridge.h"
#include "pellix_testing/run_program.hpp"

namespace {

constexpr std::size_t text_count = 200;

// Short sentences of the kind a screen recording's captions hold, varied so that Apertium does
// not see the same sentence over and over.
std::vector<std::string> caption_texts()
{
    const std::array<const char*, 10> openings{"Now", "First", "Next", "Then", "After that", "Here", "Finally",
        "Again", "Today", "So"};
    const std::array<const char*, 10> actions{"we open the settings window", "I click the export button",
        "you can see the new dashboard", "we record the whole screen", "I move the cursor to the menu",
        "you choose a folder for the videos", "we add a short caption", "I drag the file into the editor",
        "you check the audio levels", "we share the link with the team"};
    const std::array<const char*, 4> endings{".", " and wait a moment.", " before the meeting starts.",
        " to show how it works."};
    std::vector<std::string> texts;
    for (std::size_t index = 0; index < text_count; ++index) {
        texts.push_back(std::string(openings[index % openings.size()]) + " "
            + actions[(index / openings.size()) % actions.size()] + endings[(index / 7) % endings.size()]);
    }
    return texts;
}

std::string translate_request(const std::vector<std::string>& texts)
{
    return nlohmann::json{{"source", "en"}, {"target", "es"}, {"texts", texts}}.dump();
}

// Fails the benchmark unless the module answered as many texts as it was given.
bool translated(benchmark::State& state, char* reply, std::size_t count)
{
    const std::string text = reply == nullptr ? "null" : reply;
    pellix_string_free(reply);
    const nlohmann::json answer = nlohmann::json::parse(text);
    if (!answer.contains("texts") || answer.at("texts").size() != count) {
        state.SkipWithError(("translation failed: " + text).c_str());
        return false;
    }
    return true;
}

void report_per_text(benchmark::State& state)
{
    state.counters["s_per_text"] = benchmark::Counter(static_cast<double>(text_count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Batch200(benchmark::State& state)
{
    const std::string request = translate_request(caption_texts());
    for (auto _ : state) {
        if (!translated(state, pellix_translate(request.c_str()), text_count))
            return;
    }
    report_per_text(state);
}

void Single200(benchmark::State& state)
{
    std::vector<std::string> requests;
    for (const std::string& text : caption_texts())
        requests.push_back(translate_request({text}));
    for (auto _ : state) {
        for (const std::string& request : requests) {
            if (!translated(state, pellix_translate(request.c_str()), 1))
                return;
        }
    }
    report_per_text(state);
}

// The batch document as the module writes it: the texts hold nothing that needs escaping.
void ApertiumCommandLine200(benchmark::State& state)
{
    const std::filesystem::path document
        = std::filesystem::temp_directory_path() / ("pellix-translation-bench-" + std::to_string(::getpid()));
    {
        std::ofstream out(document);
        const std::vector<std::string> texts = caption_texts();
        for (std::size_t index = 0; index < texts.size(); ++index)
            out << "<p id=\"" << index << "\">" << texts[index] << "</p>\n";
    }
    for (auto _ : state) {
        const auto result
            = pellix_testing::run_program({"apertium", "-u", "-f", "html-noent", "eng-spa", document.string()});
        if (result.exit_code != 0) {
            state.SkipWithError(("apertium failed: " + result.errors).c_str());
            break;
        }
    }
    std::filesystem::remove(document);
    report_per_text(state);
}

} // namespace

BENCHMARK(Batch200)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(Single200)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(ApertiumCommandLine200)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
