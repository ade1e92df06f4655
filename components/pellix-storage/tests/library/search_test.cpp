/*
 * Tests search from its parts up to a whole library. A query is split into terms, the terms become
 * a full-text expression for the transcripts, and SearchHits walks the records in list order and
 * returns those that have a snippet or whose title holds every term. The LibrarySearch tests then
 * run the same path through Library::search on six sample recordings. Transcripts and titles match
 * by different rules, word prefixes against substrings, and many cases exist to keep that
 * difference.
 */
#include <map>

#include <gtest/gtest.h>

#include "pellix_storage/library/library.hpp"
#include "pellix_storage/library/search.hpp"
#include "test_database.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::domain::recording::RecordingMeta;
using pellix_core::domain::transcript::SearchHit;
using testing::sample_record;
using testing::TemporaryFolder;

// --- terms and the full-text expression ---

TEST(SearchTerms, AQuerySplitsAtUnicodeWhiteSpaceWithoutDoubleQuotes)
{
    struct Case {
        std::string name;
        std::string query;
        std::vector<std::string> terms;
    };
    // Double quotes and NUL are dropped without splitting: the five bytes a, NUL, b, blank, c give
    // "ab" and "c". Literals are split where the next letter is a hex digit and would extend the
    // escape before it.
    const Case cases[] = {
        {"empty", "", {}},
        {"blanks and tabs", "  \t \n ", {}},
        {"only double quotes", "\"\" \"", {}},
        {"two words", "quarterly plan", {"quarterly", "plan"}},
        {"runs and ends", "  quarterly \t\t plan  ", {"quarterly", "plan"}},
        {"no-break, ideographic and line separators",
            "a\xC2\xA0"
            "b\xE3\x80\x80"
            "c\xE2\x80\xA8"
            "d",
            {"a", "b", "c", "d"}},
        {"quotes inside a word", "\"quo\"ted\" x", {"quoted", "x"}},
        {"case and other characters stay", "Café NEAR(a* -b", {"Café", "NEAR(a*", "-b"}},
        {"a NUL would end the expression", std::string("a\0b c", 5), {"ab", "c"}},
        {"ill-formed bytes are kept", "caf\xE9 x", {"caf\xE9", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search_terms(c.query), c.terms);
    }
}

TEST(SearchTerms, EachTermBecomesARequiredPrefixPhrase)
{
    // The quotes turn each term into text, so OR is a word and not an operator, and the star lets
    // its last word match as a prefix. Phrases side by side must all match in FTS5. Terms need no
    // escaping here because search_terms has already removed double quotes. No terms give an empty
    // expression.
    EXPECT_EQ(match_expression(std::vector<std::string>{"quarterly", "plan"}), "\"quarterly\"* \"plan\"*");
    EXPECT_EQ(match_expression(std::vector<std::string>{"OR"}), "\"OR\"*");
    EXPECT_EQ(match_expression(std::vector<std::string>{}), "");
}

TEST(SearchHits, TitlesMatchUnderTheUnicodeLowerCaseMapping)
{
    struct Case {
        std::string name;
        std::string title;
        std::string query;
        bool hit;
    };
    // Both sides are lowered character by character and the title is searched for each term. The
    // Kelvin sign becomes k, so the query turns into "kick" and is found in "kick-off". Sharp s is
    // not expanded to ss, and accents must agree. The query "οδο" leaves out the last letter of
    // the title, so the two lower-case forms of sigma do not matter.
    const Case cases[] = {
        {"ASCII folds", "Weekly SYNC", "sync WEEK", true},
        {"accented capitals fold", "ÉTÉ À PARIS", "été paris", true},
        {"Greek capitals fold", "ΣΥΝΑΝΤΗΣΗ", "συνάντηση", false}, // the accent is not in the title
        {"Greek capitals fold, same letters", "ΟΔΟΣ", "οδο", true},
        {"a Kelvin sign lowers to k", "kick-off",
            "\xE2\x84\xAA"
            "ick",
            true},
        {"no diacritic folding", "Café", "cafe", false},
        {"sharp s stays", "STRASSE", "straße", false},
        {"every term is needed", "Weekly Sync", "weekly plan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        std::vector<RecordingMeta> records{sample_record(c.title, folder.path())};
        std::vector<std::string> terms = search_terms(c.query);
        // With no snippets, a hit can come from the title alone.
        SearchHits hits(records, SnippetMap{}, terms);
        auto hit = hits.next_search_hit();
        EXPECT_EQ(hit.has_value(), c.hit);
        EXPECT_FALSE(hits.next_search_hit());
    }
}

TEST(SearchHits, ATranscriptMatchCarriesItsSnippetEvenWhenTheTitleMatchesToo)
{
    TemporaryFolder folder;
    std::vector<RecordingMeta> records{sample_record("Budget", folder.path(), 2),
        sample_record("Other", folder.path(), 1), sample_record("Budget review", folder.path(), 0)};
    // Snippets are keyed by the recording id as text, and \x01 and \x02 enclose the matched word.
    // Of the three records the first has a snippet and a matching title, the second has neither
    // and is skipped, and the third matches by title. The key that belongs to no record gives no
    // hit.
    SnippetMap snippets{{records[0].id.to_string(),
                            "the \x01"
                            "budget\x02"},
        {"not-a-listed-id", "x"}};
    std::vector<std::string> terms{"budget"};
    SearchHits hits(records, std::move(snippets), terms);
    auto first = hits.next_search_hit();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->recording, records[0]);
    EXPECT_EQ(first->snippet,
        "the \x01"
        "budget\x02");
    auto second = hits.next_search_hit();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->recording, records[2]);
    EXPECT_EQ(second->snippet, std::nullopt);
    EXPECT_FALSE(hits.next_search_hit());
}

// --- searching a real library ---

struct Sample {
    std::string title;
    std::string transcript; // none when empty
};

// Newest first in this order, so list order is the order of the table.
const Sample samples[] = {
    {"Weekly Sync", "this weekly call covers the quarterly plan and the budget"},
    {"Café démo", "we synchronise the café menus"},
    {"Budget review", "an async meeting about numbers"},
    {"Café notes", ""},
    {"Literal", "alpha or gamma near alphabet beta body"},
    {"Other", "alpha beta"},
};

// Gives each test its own library filled with the samples above.
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = Library::open(folder.path());
        ASSERT_TRUE(opened) << opened.error().display();
        library.emplace(std::move(*opened));
        // Counts down from 100, so each sample is one second older than the one before and list
        // order equals table order.
        int second = 100;
        for (const Sample& sample : samples) {
            RecordingMeta record = sample_record(sample.title, folder.path(), second--);
            ASSERT_TRUE(library->insert(record));
            if (!sample.transcript.empty()) {
                ASSERT_TRUE(library->set_transcript(record.id, sample.transcript));
            }
        }
    }

    // "title" for a hit by title, "title: snippet" for one with a snippet.
    std::vector<std::string> hits(std::string_view query)
    {
        auto found = library->search(query);
        EXPECT_TRUE(found) << found.error().display();
        std::vector<std::string> shown;
        for (const SearchHit& hit : found.value_or(std::vector<SearchHit>{}))
            shown.push_back(hit.snippet ? hit.recording.title + ": " + *hit.snippet : hit.recording.title);
        return shown;
    }

    // Declared before library because members are destroyed in reverse order: the library closes
    // first, then the folder object goes.
    TemporaryFolder folder;
    std::optional<Library> library;
};

TEST_F(LibrarySearch, HitsComeFromTranscriptsAndTitlesInListOrder)
{
    struct Case {
        std::string name;
        std::string query;
        std::vector<std::string> hits;
    };
    // For "sync", "Weekly Sync" matches by title and "synchronise" by prefix, while "async" in the
    // budget review's transcript holds the letters but does not begin with them. "cafe" finds the
    // transcript "café" but not the title "Café notes", which has no transcript; "CAFÉ" finds
    // both.
    const Case cases[] = {
        // no terms: every record, no snippet
        {"empty query", "", {"Weekly Sync", "Café démo", "Budget review", "Café notes", "Literal", "Other"}},
        {"blanks and tabs", " \t ", {"Weekly Sync", "Café démo", "Budget review", "Café notes", "Literal", "Other"}},
        {"only quotes", "\"\"\"", {"Weekly Sync", "Café démo", "Budget review", "Café notes", "Literal", "Other"}},
        // a term is a token prefix in transcripts, a substring in titles
        {"prefix of a transcript word and a title word", "sync",
            {"Weekly Sync", "Café démo: we \x01synchronise\x02 the café menus"}},
        {"inside a title word only", "ync", {"Weekly Sync"}},
        // case and diacritics
        {"transcripts ignore diacritics, titles do not", "cafe",
            {"Café démo: we synchronise the \x01"
             "café\x02 menus"}},
        {"titles fold case", "CAFÉ",
            {"Café démo: we synchronise the \x01"
             "café\x02 menus",
                "Café notes"}},
        // several terms: all of them, anywhere
        {"two words in any order", "plan quarterly",
            {"Weekly Sync: this weekly call covers the \x01quarterly\x02 \x01plan\x02 and the budget"}},
        {"a title needs every word", "weekly sync", {"Weekly Sync"}},
        {"transcript and title both match: one hit with the snippet", "budget",
            {"Weekly Sync: this weekly call covers the quarterly plan and the \x01"
             "budget\x02",
                "Budget review"}},
        {"nothing matches", "zebra", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hits(c.query), c.hits);
    }
}

// Inside quotes the tokenizer drops punctuation and keeps the words as a phrase. "NEAR(alpha
// beta)" becomes the phrase near alpha* plus beta*, and "Literal" holds "near alphabet" and
// "beta". "body:alpha" needs body directly before alpha, which no sample has. A term without a
// token, such as +, adds no condition beside others but finds nothing alone.
TEST_F(LibrarySearch, FullTextSyntaxInAQueryIsMatchedAsText)
{
    struct Case {
        std::string name;
        std::string query;
        std::vector<std::string> titles;
    };
    // "Literal" holds: alpha or gamma near alphabet beta body. "Other" holds: alpha beta.
    const Case cases[] = {
        {"OR is a word, not a choice", "alpha OR gamma", {"Literal"}},
        {"AND is a word", "alpha AND beta", {}},
        {"NOT is a word", "alpha NOT beta", {}},
        {"NEAR is a word", "NEAR(alpha beta)", {"Literal"}},
        {"a leading minus", "-beta", {"Literal", "Other"}},
        {"a column filter", "body:alpha", {}},
        {"the unindexed column cannot be named", "recording_id:alpha", {}},
        {"a star alone", "*", {}},
        {"a star inside", "al*ha", {}},
        {"a lone double quote", "\"", {"Weekly Sync", "Café démo", "Budget review", "Café notes", "Literal", "Other"}},
        {"an unbalanced quote", "\"alpha", {"Literal", "Other"}},
        {"a closing parenthesis", "alpha)", {"Literal", "Other"}},
        {"an opening parenthesis", "(", {}},
        {"a caret", "^beta", {"Literal", "Other"}},
        {"a word that holds no token adds no condition", "alpha + beta", {"Literal", "Other"}},
        {"braces and a colon", "{body} : alpha", {"Literal"}},
        {"a NUL", std::string("al\0pha", 6), {"Literal", "Other"}},
        {"an apostrophe", "alpha'", {"Literal", "Other"}},
        {"ill-formed bytes", "\xFF\xFE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = library->search(c.query);
        ASSERT_TRUE(found) << found.error().display();
        std::vector<std::string> titles;
        for (const SearchHit& hit : *found)
            titles.push_back(hit.recording.title);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(LibrarySearch, ASnippetIsCutToTwelveTokensWithAnEllipsis)
{
    // Forty words on each side of the needle, so the snippet has to be cut at both ends.
    std::string body;
    for (int word = 0; word < 40; ++word)
        body += "filler" + std::to_string(word) + " ";
    body += "needle";
    for (int word = 40; word < 80; ++word)
        body += " filler" + std::to_string(word);
    RecordingMeta record = sample_record("Long talk", folder.path(), 0);
    ASSERT_TRUE(library->insert(record));
    ASSERT_TRUE(library->set_transcript(record.id, body));

    auto found = library->search("needle");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    ASSERT_TRUE((*found)[0].snippet);
    const std::string& snippet = *(*found)[0].snippet;
    EXPECT_TRUE(snippet.starts_with("\xE2\x80\xA6")) << snippet;
    EXPECT_TRUE(snippet.ends_with("\xE2\x80\xA6")) << snippet;
    EXPECT_NE(snippet.find("\x01needle\x02"), std::string::npos) << snippet;
    // Words are separated by single blanks, and the ellipses and marks touch their words, so
    // blanks plus one is the number of tokens.
    std::size_t words = std::count(snippet.begin(), snippet.end(), ' ') + 1;
    EXPECT_EQ(words, 12u) << snippet;
}

TEST_F(LibrarySearch, ATranscriptWithoutItsRecordGivesNoHit)
{
    RecordingMeta orphan = sample_record("Never inserted", folder.path());
    // Setting a transcript succeeds without a stored record. The full-text search can find this
    // row, but hits are built from the listed records, so it is dropped.
    ASSERT_TRUE(library->set_transcript(orphan.id, "unmistakable words"));
    EXPECT_EQ(hits("unmistakable"), std::vector<std::string>{});
}

TEST_F(LibrarySearch, AReplacedTranscriptIsSearchedByItsNewText)
{
    auto listed = library->list();
    ASSERT_TRUE(listed);
    // The last in the list is the oldest sample, "Other", whose transcript was "alpha beta".
    const RecordingMeta& other = listed->back();
    ASSERT_TRUE(library->set_transcript(other.id, "entirely different"));
    EXPECT_EQ(hits("entirely"),
        std::vector<std::string>{"Other: \x01"
                                 "entirely\x02 different"});
    // "Other" matched this word before the replacement; now "Literal" is the one hit left, so the
    // old text is gone from the index.
    EXPECT_EQ(hits("beta"),
        std::vector<std::string>{"Literal: alpha or gamma near alphabet \x01"
                                 "beta\x02 body"});
}

} // namespace
} // namespace pellix_storage::library
