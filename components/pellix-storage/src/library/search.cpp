#include "pellix_storage/library/search.hpp"

#include <algorithm>
#include <array>

#include "library/full_text.hpp"
#include "library/unicode_text.hpp"
#include "sqlite/connection.hpp"
#include "sqlite/error.hpp"

namespace pellix_storage::library {
namespace {

using pellix_core::Result;
using pellix_core::domain::recording::RecordingMeta;
using pellix_core::domain::transcript::SearchHit;
using sqlite::Statement;

// U+0001 and U+0002 around each matched phrase, "…" where the text is cut, at most 12 tokens.
// The markers are constants of ours: no user text is ever part of the statement.
constexpr std::string_view snippet_sql =
    "SELECT recording_id, snippet(transcripts, 1, '\x01', '\x02', '\xE2\x80\xA6', 12)\n"
    "                 FROM transcripts WHERE transcripts MATCH ?1";

// A double quote would close the phrase it sits in and a NUL ends the expression early; either
// would let the user's text change what the expression means.
bool is_removed_from_terms(char c)
{
    return c == '"' || c == '\0';
}

Result<std::string_view> text_column(const Statement& row, int index)
{
    if (row.column_type(index) != Statement::ColumnType::Text)
        return std::unexpected(sqlite::layer_error("full-text row holds a column of an unexpected type"));
    return row.column_text(index);
}

} // namespace

std::optional<std::string> SearchTerms::next_search_term()
{
    for (;;) {
        std::string_view piece = next_piece(m_rest);
        if (piece.empty())
            return std::nullopt;
        std::string term(piece);
        std::erase_if(term, is_removed_from_terms);
        if (!term.empty())
            return term;
    }
}

std::vector<std::string> search_terms(std::string_view query)
{
    SearchTerms reader(query);
    std::vector<std::string> terms;
    while (auto term = reader.next_search_term())
        terms.push_back(std::move(*term));
    return terms;
}

std::string match_expression(std::span<const std::string> terms)
{
    std::string expression;
    for (const std::string& term : terms) {
        if (!expression.empty())
            expression.push_back(' ');
        expression.append("\"").append(term).append("\"*");
    }
    return expression;
}

Result<SnippetMap> transcript_snippets(sqlite::Connection& connection, std::string_view match_expression)
{
    Statement statement = PELLIX_TRY(connection.prepare(snippet_sql));
    PELLIX_TRY(statement.bind_text(1, match_expression));
    SnippetMap snippets;
    for (;;) {
        Statement::Step step = PELLIX_TRY(statement.step());
        if (step == Statement::Step::Done)
            return snippets;
        std::string_view id = PELLIX_TRY(text_column(statement, 0));
        std::string_view snippet = PELLIX_TRY(text_column(statement, 1));
        snippets.insert_or_assign(std::string(id), std::string(snippet));
    }
}

SearchHits::SearchHits(std::span<const RecordingMeta> records, SnippetMap snippets, std::span<const std::string> terms)
    : m_records(records)
    , m_snippets(std::move(snippets))
{
    m_lowered_terms.reserve(terms.size());
    for (const std::string& term : terms)
        m_lowered_terms.push_back(lower_case(term));
}

bool SearchHits::title_matches(std::string_view title) const
{
    if (is_ascii(title)) {
        return std::ranges::all_of(
            m_lowered_terms, [&](const std::string& term) { return contains_ascii_folded(title, term); });
    }
    std::string lowered = lower_case(title);
    return std::ranges::all_of(
        m_lowered_terms, [&](const std::string& term) { return lowered.find(term) != std::string::npos; });
}

std::optional<SearchHit> SearchHits::next_search_hit()
{
    std::array<char, 36> id_text;
    while (m_next < m_records.size()) {
        const RecordingMeta& record = m_records[m_next++];
        // A transcript match is a hit whatever the title says, so its title is not looked at.
        if (!m_snippets.empty()) {
            record.id.uuid().write_to(id_text.data());
            auto snippet = m_snippets.find(std::string_view(id_text.data(), id_text.size()));
            if (snippet != m_snippets.end()) {
                SearchHit hit{record, std::move(snippet->second)};
                m_snippets.erase(snippet);
                return hit;
            }
        }
        if (title_matches(record.title))
            return SearchHit{record, std::nullopt};
    }
    return std::nullopt;
}

} // namespace pellix_storage::library
