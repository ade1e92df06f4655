#pragma once

// The pieces of the library search: a query's words, the full-text expression made of them, and
// the assembly of hits from the records and the transcript snippets.
//
// A word ("term") is what lies between runs of Unicode white space, without double quotes; in
// the full-text expression each becomes a quoted prefix phrase, so whatever the user types is
// matched as text and never read as full-text syntax.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/domain/transcript.hpp"

namespace pellix_storage::library {

// The words of a query, one at a time.
class SearchTerms {
public:
    explicit SearchTerms(std::string_view query)
        : m_rest(query)
    {
    }

    // The next word, or nothing when the query is used up. Pieces that are empty once the
    // double quotes (and NUL characters, which end a full-text expression early) are removed
    // are skipped.
    std::optional<std::string> next_search_term();

private:
    std::string_view m_rest;
};

std::vector<std::string> search_terms(std::string_view query);

// "\"quarterly\"* \"plan\"*" for the terms quarterly and plan: every term required, each as a
// prefix of a token. Empty for no terms.
std::string match_expression(std::span<const std::string> terms);

// Looks texts up by view, so a search can ask for every record's id without copying it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Recording id text to the snippet of its matching transcript.
using SnippetMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The hits among records, in the records' order: those whose transcript matched (their id is in
// the snippet map) and those whose lower-cased title contains every lower-cased term. A hit by
// transcript carries its snippet, whether or not the title matched too. The records must outlive
// the walk; only the hits are copied.
class SearchHits {
public:
    SearchHits(std::span<const pellix_core::domain::recording::RecordingMeta> records, SnippetMap snippets,
        std::span<const std::string> terms);

    std::optional<pellix_core::domain::transcript::SearchHit> next_search_hit();

private:
    bool title_matches(std::string_view title) const;

    std::span<const pellix_core::domain::recording::RecordingMeta> m_records;
    std::size_t m_next = 0;
    SnippetMap m_snippets;
    std::vector<std::string> m_lowered_terms;
};

} // namespace pellix_storage::library
