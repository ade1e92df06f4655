/*
 * Draws a vocabulary, then a record and transcript for each recording, then picks word lists by
 * the document counts gathered while the transcripts were drawn. One seeded generator runs through
 * all of it, so an added or dropped draw shifts everything after it. For a library already filled
 * the same draws are made and only the inserts are skipped, which keeps the word lists in line
 * with the stored text. A word's index in the vocabulary is its rank, and it links the word to its
 * weight and its count.
 */
#include "library_filler.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include <fmt/format.h>

namespace pellix_bench {
namespace {

using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingKind;
using pellix_core::domain::recording::RecordingMeta;

constexpr std::size_t transcript_bytes = 50 * 1024 * 1024;
constexpr std::size_t vocabulary_size = 50'000;
constexpr std::size_t words_per_kind = 96;

std::string random_word(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> length(5, 11);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string word(static_cast<std::size_t>(length(random)), 'a');
    for (char& c : word)
        c = static_cast<char>(letter(random));
    return word;
}

// Repeats are drawn again, so the result holds exactly vocabulary_size distinct words. They stay
// in draw order, not the set's sorted order, and that order later decides how frequent each word
// is.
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
        double share = static_cast<double>(document_counts[rank]) / filled_recording_count;
        if (share >= low && share < high)
            band.push_back(vocabulary[rank]);
    }
    std::size_t wanted = std::min(band.size(), words_per_kind);
    std::vector<std::string> picked;
    // Integer division spreads the picks: a band of 200 words gives 96 picks at 0, 2, 4 and so on
    // up to 197. A band of 96 or fewer is taken whole, and an empty one skips the loop, so nothing
    // is divided by zero.
    for (std::size_t at = 0; at < wanted; ++at)
        picked.push_back(band[at * band.size() / wanted]);
    return picked;
}

RecordingMeta make_record(std::mt19937_64& random, std::size_t index, const std::vector<std::string>& vocabulary,
    std::string_view bundles_folder)
{
    std::array<std::uint8_t, 16> bytes{};
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    // Sets the version 4 and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, 0xFF in
    // byte 8 becomes 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    RecordingMeta meta;
    meta.id = RecordingId(pellix_core::id::Uuid(bytes));
    meta.title = fmt::format("Recording {} {}", index, vocabulary[random() % vocabulary.size()]);
    meta.kind = index % 7 == 0 ? RecordingKind::Call : RecordingKind::Screen;
    meta.created_at = pellix_core::time::UtcTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(index) * 97, 0);
    meta.duration_ms = static_cast<std::uint32_t>(random() % 3'600'000);
    meta.bundle_path = pellix_core::domain::recording::BundlePath(
        fmt::format("{}/Recording-{}.pellix", bundles_folder, meta.id.to_string().substr(0, 8)));
    return meta;
}

} // namespace

LibraryFill fill_library(pellix_storage::library::Library& library, bool already_filled, std::string_view bundles_folder)
{
    LibraryFill fill;
    std::mt19937_64 random(20250301);
    std::vector<std::string> vocabulary = make_vocabulary(random);
    std::vector<double> weights(vocabulary.size());
    for (std::size_t rank = 0; rank < weights.size(); ++rank)
        weights[rank] = 1.0 / static_cast<double>(rank + 1);
    std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
    std::vector<std::size_t> document_counts(vocabulary.size());
    // SIZE_MAX matches no recording index, so a word's first use counts even in recording 0.
    // Further uses in the same transcript leave the count alone, so it counts transcripts, not
    // occurrences.
    std::vector<std::size_t> last_document(vocabulary.size(), SIZE_MAX);

    // Rounds down to 5,242 bytes. Whole words are added until that is reached, so a body ends at
    // most 11 bytes over.
    std::size_t per_transcript = transcript_bytes / filled_recording_count;
    for (std::size_t index = 0; index < filled_recording_count; ++index) {
        RecordingMeta meta = make_record(random, index, vocabulary, bundles_folder);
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
        if (already_filled)
            continue;
        if (!library.insert(meta) || !library.set_transcript(meta.id, body)) {
            std::fprintf(stderr, "filling the library failed\n");
            std::abort();
        }
    }
    fill.rare_words = pick_words(vocabulary, document_counts, 0.0005, 0.005);
    fill.moderate_words = pick_words(vocabulary, document_counts, 0.005, 0.02);
    fill.common_words = pick_words(vocabulary, document_counts, 0.15, 0.30);
    return fill;
}

// Wraps at the end of the list: with 96 words and 5 terms, query 19 takes words 95, 0, 1, 2 and 3.
// The list must not be empty unless terms is 0, as its size is the divisor.
std::string query_of(const std::vector<std::string>& words, std::size_t index, std::size_t terms)
{
    std::vector<std::string> picked;
    for (std::size_t term = 0; term < terms; ++term)
        picked.push_back(words[(index * terms + term) % words.size()]);
    return fmt::format("{}", fmt::join(picked, " "));
}

} // namespace pellix_bench
