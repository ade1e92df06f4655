/*
 * Translates a batch of texts in one run and fits the answers back to their sources.
 * translate_batch joins the texts into one document, runs the mode under a time limit that grows
 * with the batch, and places the answers by position. Each answer passes through tidy_answer,
 * which uses the source text to decide what may be removed.
 */
#include "translation/translate.hpp"

#include <algorithm>

#include "pellix_core/log/log.hpp"
#include "translation/apertium.hpp"
#include "translation/html_batch.hpp"

namespace pellix_bridge::translation {
namespace {

using pellix_core::CoreError;

constexpr std::string_view log_target = "pellix_bridge::translation";
constexpr std::string_view blanks = " \t\r\n";

bool is_blank(char c)
{
    return blanks.find(c) != std::string_view::npos;
}

// Removes `mark` where it begins a word, when the source never uses it.
void strip_word_marks(std::string_view source, char mark, std::string& answer)
{
    if (source.find(mark) != std::string_view::npos)
        return;
    std::string kept;
    kept.reserve(answer.size());
    for (std::size_t index = 0; index < answer.size(); ++index) {
        // Looks at the answer as received, not at what was kept: for the mark "#", "#casa a#b"
        // becomes "casa a#b", as the second mark follows a letter.
        const bool starts_word = index == 0 || is_blank(answer[index - 1]);
        if (answer[index] == mark && starts_word)
            continue;
        kept += answer[index];
    }
    answer = std::move(kept);
}

} // namespace

std::chrono::milliseconds TimeLimit::for_batch(std::size_t count) const
{
    // With the default limits, 10 texts get 30 000 + 10 × 500 = 35 000 ms.
    return base + per_text * static_cast<std::chrono::milliseconds::rep>(count);
}

std::string tidy_answer(std::string_view source, std::string answer)
{
    strip_word_marks(source, '#', answer);
    strip_word_marks(source, '@', answer);
    // The empty test must come first, as front() needs a character. An answer made up of blanks
    // alone is erased entirely here.
    if (source.empty() || !is_blank(source.front())) {
        const std::size_t first = answer.find_first_not_of(blanks);
        answer.erase(0, first == std::string::npos ? answer.size() : first);
    }
    if (source.empty() || !is_blank(source.back())) {
        const std::size_t last = answer.find_last_not_of(blanks);
        // When no other character is left, erasing from 0 empties the answer; otherwise the last
        // kept character sits just before the cut.
        answer.erase(last == std::string::npos ? 0 : last + 1);
    }
    return answer;
}

pellix_core::Result<std::vector<std::string>> translate_batch(
    const Mode& mode, std::span<const std::string> texts, const TimeLimit& limit)
{
    // Starting from the sources means that a position without an answer already holds its
    // fallback.
    std::vector<std::string> translations(texts.begin(), texts.end());
    if (texts.empty())
        return translations;
    const std::string output = PELLIX_TRY(run_translation(mode, batch_document(texts), limit.for_batch(texts.size())));

    // A flag per position rather than a counter, so two answers for one text do not hide another
    // that got none.
    std::vector<bool> answered(texts.size(), false);
    for (BatchAnswer& answer : read_batch_answers(output, texts.size())) {
        // A later answer for the same position replaces an earlier one.
        translations[answer.position] = tidy_answer(texts[answer.position], std::move(answer.text));
        answered[answer.position] = true;
    }
    const auto unanswered = static_cast<std::size_t>(std::ranges::count(answered, false));
    if (unanswered == texts.size())
        return std::unexpected(CoreError::platform("translation gave no answer"));
    if (unanswered > 0) {
        pellix_core::log::warn(log_target, "some texts were left untranslated",
            {{"mode", mode.name}, {"unanswered", std::to_string(unanswered)},
                {"texts", std::to_string(texts.size())}});
    }
    return translations;
}

} // namespace pellix_bridge::translation
