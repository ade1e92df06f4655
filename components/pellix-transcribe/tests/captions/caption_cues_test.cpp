/*
 * Fixes the rules that cut timed words into caption cues, by exact comparison of text, speaker and
 * times. Whole segments go to build_caption_cues, with rows on both sides of its limits for
 * pauses, duration and length and others for the order of the cues. Bare word lists go to
 * join_caption_words, for blanks, punctuation and the cue's end. The helpers make words that are
 * close together and the segments around them.
 */
#include "pellix_transcribe/captions/caption_cues.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellix_transcribe::captions {
namespace {

using pellix_core::domain::transcript::CaptionCue;
using pellix_core::domain::transcript::Speaker;
using pellix_core::domain::transcript::TranscriptSegment;
using pellix_core::domain::transcript::TranscriptWord;

// The largest 32-bit time. One more would wrap round to 0, so a cue starting here can't end a
// millisecond later and ends at its own start instead.
constexpr std::uint32_t last_ms = 4294967295u;

// Words 100 ms apart, each 50 ms long, from `start`: close enough that only length or
// punctuation can close a run.
std::vector<TranscriptWord> quick_words(const std::vector<std::string>& texts, std::uint32_t start = 0)
{
    std::vector<TranscriptWord> words;
    for (const std::string& text : texts) {
        // The word at index n ends at start + 100 n + 50: in a list from 0 the fifth word ends at
        // 450 and the sixth runs from 500 to 550, as in the expected cues below.
        words.push_back({start, start + 50, text});
        start += 100;
    }
    return words;
}

TranscriptSegment spoken(Speaker speaker, std::vector<TranscriptWord> words)
{
    // The times are read before the words are moved into the segment, and an empty list has no
    // front or back to ask. The fixed text stands in no expected cue, so a cue made from it in
    // place of the words fails the test.
    std::uint32_t start = words.empty() ? 0 : words.front().start_ms;
    std::uint32_t end = words.empty() ? 0 : words.back().end_ms;
    return {speaker, start, end, "(segment text)", std::move(words)};
}

TEST(BuildCaptionCues, ClosesRunsAtPausesDurationsLengthsAndSentenceEnds)
{
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> segments;
        std::vector<CaptionCue> expected;
    };
    const std::string nine = "aaaaaaaaa";
    // Four words of nine letters and "x.": a line of 42 characters ending a sentence; with an
    // eight-letter first word, 41.
    const std::vector<std::string> sentence_of_42 = {nine, nine, nine, nine, "x.", "next"};
    // The stop comes one character too early to close the run, and with "next" the line is 41 + 1
    // + 4 = 46 long, so nothing else closes it before the words run out.
    const std::vector<std::string> sentence_of_41 = {"aaaaaaaa", nine, nine, nine, "x.", "next"};
    // Eight words of nine letters are 79 characters with their blanks; a ninth word of four
    // characters makes exactly 84, of five 85. "ßüöä" is four characters in eight bytes.
    std::vector<std::string> line_of_84(8, nine);
    // Counted in bytes the line would be 79 + 1 + 8 = 88 long and would be split, so this row
    // fails unless characters are counted.
    line_of_84.push_back("ßüöä");
    std::vector<std::string> line_of_85(8, nine);
    line_of_85.push_back("ßüöäx");
    const std::string eight_nines = "aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa";

    // A pause is the next word's start less the last word's end: 1600 - 400 = 1200 splits, 1599 -
    // 400 = 1199 doesn't. For the overlapping pair 1000 - 4000 is below zero and would wrap to a
    // huge pause in unsigned arithmetic, yet the words stay together. The ordering rows give their
    // segments out of time order, so the cues must be sorted across segments, with equal ones left
    // in place.
    const Case cases[] = {
        // a segment without words is one cue of its own text
        {"no words, end equal to start", {{Speaker::You, 5000, 5000, "Hm.", {}}}, {{5000, 5001, Speaker::You, "Hm."}}},
        {"no words, end before start", {{Speaker::You, 5000, 4000, "Hm.", {}}}, {{5000, 5001, Speaker::You, "Hm."}}},
        {"no words at the last millisecond saturates", {{Speaker::Others, last_ms, last_ms, "x", {}}},
            {{last_ms, last_ms, Speaker::Others, "x"}}},
        // pauses: more than 1199 ms between two words
        {"pause of 1300 ms", {spoken(Speaker::You, {{0, 400, "Hello"}, {1700, 2000, "there"}})},
            {{0, 400, Speaker::You, "Hello"}, {1700, 2000, Speaker::You, "there"}}},
        {"pause of 1200 ms", {spoken(Speaker::You, {{0, 400, "Hello"}, {1600, 2000, "there"}})},
            {{0, 400, Speaker::You, "Hello"}, {1600, 2000, Speaker::You, "there"}}},
        {"pause of 1199 ms", {spoken(Speaker::You, {{0, 400, "Hello"}, {1599, 2000, "there"}})},
            {{0, 2000, Speaker::You, "Hello there"}}},
        {"overlapping words are no pause", {spoken(Speaker::You, {{0, 4000, "long"}, {1000, 4100, "overlap"}})},
            {{0, 4100, Speaker::You, "long overlap"}}},
        // duration: more than 6000 ms from the run's first start to the next word's end
        {"run ending at 6000 ms",
            {spoken(Speaker::Others,
                {{0, 900, "one"}, {1000, 1900, "two"}, {2000, 2900, "three"}, {3000, 3900, "four"},
                    {4000, 4900, "five"}, {5000, 6000, "six"}})},
            {{0, 6000, Speaker::Others, "one two three four five six"}}},
        {"run ending at 6001 ms",
            {spoken(Speaker::Others,
                {{0, 900, "one"}, {1000, 1900, "two"}, {2000, 2900, "three"}, {3000, 3900, "four"},
                    {4000, 4900, "five"}, {5000, 6001, "six"}})},
            {{0, 4900, Speaker::Others, "one two three four five"}, {5000, 6001, Speaker::Others, "six"}}},
        // a sentence end closes the run only once its line holds 42 characters or more
        {"full stop at 41 characters", {spoken(Speaker::You, quick_words(sentence_of_41))},
            {{0, 550, Speaker::You, "aaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa x. next"}}},
        {"full stop at 42 characters", {spoken(Speaker::You, quick_words(sentence_of_42))},
            {{0, 450, Speaker::You, "aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa x."}, {500, 550, Speaker::You, "next"}}},
        // length: the line with the next word may hold 84 characters, counted as characters
        {"line of 84 characters", {spoken(Speaker::You, quick_words(line_of_84))},
            {{0, 850, Speaker::You, eight_nines + " ßüöä"}}},
        {"line of 85 characters", {spoken(Speaker::You, quick_words(line_of_85))},
            {{0, 750, Speaker::You, eight_nines}, {800, 850, Speaker::You, "ßüöäx"}}},
        // order: by start, then end; equal cues in segment order
        {"two speakers overlapping",
            {spoken(Speaker::You, {{1000, 1400, "mine"}, {3000, 3400, "later"}}),
                spoken(Speaker::Others, {{0, 1200, "theirs"}, {1000, 1300, "first"}}),
                {Speaker::Others, 1000, 1200, "sooner end", {}}},
            {{0, 1300, Speaker::Others, "theirs first"}, {1000, 1200, Speaker::Others, "sooner end"},
                {1000, 1400, Speaker::You, "mine"}, {3000, 3400, Speaker::You, "later"}}},
        {"equal cues keep segment order",
            {{Speaker::Others, 100, 200, "first", {}}, {Speaker::You, 100, 200, "second", {}},
                {Speaker::Others, 50, 300, "earliest", {}}, {Speaker::You, 100, 200, "third", {}}},
            {{50, 300, Speaker::Others, "earliest"}, {100, 200, Speaker::Others, "first"},
                {100, 200, Speaker::You, "second"}, {100, 200, Speaker::You, "third"}}},
        {"no segments", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_caption_cues(c.segments), c.expected);
    }
}

// The gap is 150 - 100 = 50 ms and the speaker is the same, so inside one segment these words
// would make one cue. The segment's edge alone parts them.
TEST(BuildCaptionCues, WordsOfTwoSegmentsNeverShareACue)
{
    std::vector<TranscriptSegment> segments = {
        spoken(Speaker::You, {{0, 100, "same"}}),
        spoken(Speaker::You, {{150, 200, "speaker"}}),
    };
    EXPECT_EQ(build_caption_cues(segments),
        (std::vector<CaptionCue>{{0, 100, Speaker::You, "same"}, {150, 200, Speaker::You, "speaker"}}));
}

// The cue runs from the first word's start to the last word's end, or to one millisecond after the
// start if that end isn't later: 700 to 690 becomes 700 to 701. An empty list gives 0 to 1 with no
// text.
TEST(JoinCaptionWords, AttachesPunctuationAndApostrophesAndEndsAfterTheStart)
{
    struct Case {
        const char* name;
        std::vector<TranscriptWord> words;
        CaptionCue expected;
    };
    // The blank depends on the first character of the next word, so ".b" and ":c" attach although
    // letters follow. An empty word still gets its blank, hence the two in "a  b"; after an empty
    // first word the line is still empty and "b" goes without.
    const Case cases[] = {
        {"lone comma and apostrophe",
            {{0, 100, "Yes"}, {100, 110, ","}, {200, 300, "it"}, {300, 350, "'s"}, {400, 500, "fine"}},
            {0, 500, Speaker::Others, "Yes, it's fine"}},
        {"each attached start", quick_words({"a", "!", ".b", ";", "?", ":c", "d"}),
            {0, 650, Speaker::Others, "a!.b;?:c d"}},
        {"a quotation mark or dash is not attached", quick_words({"said", "\"so\"", "-", "ok"}),
            {0, 350, Speaker::Others, "said \"so\" - ok"}},
        {"an empty word gets its blank", quick_words({"a", "", "b"}), {0, 250, Speaker::Others, "a  b"}},
        {"an empty first word leaves nothing to separate", quick_words({"", "b"}), {0, 150, Speaker::Others, "b"}},
        {"last end before the start", {{700, 900, "x"}, {650, 690, "y"}}, {700, 701, Speaker::Others, "x y"}},
        {"at the last millisecond", {{last_ms, last_ms, "end"}}, {last_ms, last_ms, Speaker::Others, "end"}},
        {"no words", {}, {0, 1, Speaker::Others, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join_caption_words(c.words, Speaker::Others), c.expected);
    }
}

} // namespace
} // namespace pellix_transcribe::captions
