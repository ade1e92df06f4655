#include "pellix_transcribe/captions/caption_cues.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "captions/character_count.hpp"

namespace pellix_transcribe::captions {
namespace {

using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::TranscriptSegment;
using pellix_core::domain::transcript::TranscriptWord;

// A line with the next word and one blank between words may hold this many characters.
constexpr std::size_t max_line_characters = 84;
// A run may span this many milliseconds from its first word's start to its last word's end.
constexpr std::int64_t max_run_ms = 6000;
// A gap longer than this between two words is a pause (1200 ms or more).
constexpr std::int64_t max_gap_ms = 1199;
// A sentence end closes a run whose line is longer than this (42 characters or more).
constexpr std::size_t min_sentence_line_characters = 41;

constexpr std::string_view sentence_ends = ".,!?;:";
constexpr std::string_view attached_starts = "!,.;?:'";

// A start followed by an end that is not later would give an empty or backward cue.
std::uint32_t end_after(std::uint32_t start, std::uint32_t end)
{
    if (end > start)
        return end;
    std::uint64_t next = std::uint64_t{start} + 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(next, std::numeric_limits<std::uint32_t>::max()));
}

// How far `to` lies after `from`; zero when it does not.
std::int64_t after(std::uint32_t from, std::uint32_t to)
{
    return std::max<std::int64_t>(std::int64_t{to} - std::int64_t{from}, 0);
}

bool ends_sentence(std::string_view text)
{
    return !text.empty() && sentence_ends.find(text.back()) != std::string_view::npos;
}

bool attaches_to_previous(std::string_view text)
{
    return !text.empty() && attached_starts.find(text.front()) != std::string_view::npos;
}

// A run of consecutive words of one segment, as counts of its line.
class Run {
public:
    explicit Run(std::span<const TranscriptWord> words)
        : m_words(words)
    {
    }

    bool empty() const { return m_count == 0; }
    std::span<const TranscriptWord> words() const { return m_words.subspan(m_first, m_count); }

    // Whether the run must close before the word at `next`.
    bool closes_before(const TranscriptWord& next) const
    {
        const TranscriptWord& first = m_words[m_first];
        const TranscriptWord& last = m_words[m_first + m_count - 1];
        std::size_t line = m_count - 1 + m_characters;
        return line + 1 + character_count(next.text) > max_line_characters
            || after(first.start_ms, next.end_ms) > max_run_ms || after(last.end_ms, next.start_ms) > max_gap_ms
            || (ends_sentence(last.text) && line > min_sentence_line_characters);
    }

    void take_next()
    {
        m_characters += character_count(m_words[m_first + m_count].text);
        ++m_count;
    }

    void restart()
    {
        m_first += m_count;
        m_count = 0;
        m_characters = 0;
    }

private:
    std::span<const TranscriptWord> m_words;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    // Characters of the words' texts, blanks not counted.
    std::size_t m_characters = 0;
};

void append_segment_cues(const TranscriptSegment& segment, std::vector<CaptionCue>& cues)
{
    if (segment.words.empty()) {
        cues.push_back({segment.start_ms, end_after(segment.start_ms, segment.end_ms), segment.speaker, segment.text});
        return;
    }
    Run run(segment.words);
    for (const TranscriptWord& word : segment.words) {
        if (!run.empty() && run.closes_before(word)) {
            cues.push_back(join_caption_words(run.words(), segment.speaker));
            run.restart();
        }
        run.take_next();
    }
    cues.push_back(join_caption_words(run.words(), segment.speaker));
}

} // namespace

std::vector<CaptionCue> build_caption_cues(std::span<const TranscriptSegment> segments)
{
    std::vector<CaptionCue> cues;
    for (const TranscriptSegment& segment : segments)
        append_segment_cues(segment, cues);
    std::ranges::stable_sort(cues, [](const CaptionCue& left, const CaptionCue& right) {
        if (left.start_ms != right.start_ms)
            return left.start_ms < right.start_ms;
        return left.end_ms < right.end_ms;
    });
    return cues;
}

CaptionCue join_caption_words(std::span<const TranscriptWord> words, Speaker speaker)
{
    if (words.empty())
        return {0, 1, speaker, {}};
    std::string text;
    for (const TranscriptWord& word : words) {
        // An empty first word leaves nothing to separate from, so the next word gets no blank.
        if (!text.empty() && !attaches_to_previous(word.text))
            text.push_back(' ');
        text.append(word.text);
    }
    std::uint32_t start = words.front().start_ms;
    return {start, end_after(start, words.back().end_ms), speaker, std::move(text)};
}

} // namespace pellix_transcribe::captions
