/*
 * Checks the path from recogniser tokens to a reported segment, and the filtering of progress
 * reports. `spoken_word` turns a token into a word or nothing, and `segment_of` joins timed words
 * into one span. The progress test collects what its callback receives in a shared vector, which
 * has to be cleared before a new sequence is checked.
 */
#include "speech/recognized_speech.hpp"

#include <gtest/gtest.h>

#include "speech/progress_report.hpp"

namespace pellix_bridge::speech {
namespace {

TEST(RecognizedSpeech, MarkersAreNoWordsAndPronunciationMarksGo)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hello", "hello"},
        {"read(2)", "read"},
        {"read(12)", "read"},
        {"don't", "don't"},
        {"<s>", std::nullopt},
        {"</s>", std::nullopt},
        {"<sil>", std::nullopt},
        {"[NOISE]", std::nullopt},
        {"++BREATH++", std::nullopt},
        {"+um+", std::nullopt},
        {"", std::nullopt},
        // Only a number in brackets is a pronunciation mark.
        {"(2)", "(2)"},
        {"word(x)", "word(x)"},
        {"word()", "word()"},
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(spoken_word(token), expected) << token;
}

TEST(RecognizedSpeech, ASegmentSpansItsWords)
{
    EXPECT_EQ(segment_of({}), std::nullopt);
    // The span runs from the first word's start, 2.01, to the last word's end, 2.9; the gap
    // between 2.4 and 2.41 leaves no trace in the text but a space.
    const auto segment = segment_of({{2.01, 2.4, "hello"}, {2.41, 2.9, "world"}});
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->start, 2.01);
    EXPECT_EQ(segment->end, 2.9);
    EXPECT_EQ(segment->text, "hello world");
    EXPECT_EQ(segment->words.size(), 2u);
}

std::vector<double> reported;

// The context must be the very pointer given to `ProgressReport`, here the address of `reported`.
void record(double fraction, void* context)
{
    EXPECT_EQ(context, &reported);
    reported.push_back(fraction);
}

TEST(ProgressReport, NeverFallsStaysInRangeAndEndsWithOne)
{
    reported.clear();
    ProgressReport progress(&record, &reported);
    // 1/10 reports 0.1; the repeat, 0.05 and the negative position do not rise above it and are
    // dropped. 4/10 reports 0.4, 30/10 is capped to 1.0, and 40/10 adds nothing new. `complete`
    // then reports 1.0 even though it was already reached.
    progress.advance(1, 10);
    progress.advance(1, 10);
    progress.advance(0.5, 10);
    progress.advance(-3, 10);
    progress.advance(4, 10);
    progress.advance(30, 10);
    progress.advance(40, 10);
    progress.advance(5, 0);
    progress.complete();
    EXPECT_EQ(reported, (std::vector<double>{0.1, 0.4, 1.0, 1.0}));

    reported.clear();
    ProgressReport without_length(&record, &reported);
    // A zero, negative or infinite length, or a position that is not a number, gives no usable
    // fraction, so `complete` makes the sole report.
    without_length.advance(3, 0);
    without_length.advance(3, -1);
    without_length.advance(3, std::numeric_limits<double>::infinity());
    without_length.advance(std::numeric_limits<double>::quiet_NaN(), 10);
    without_length.complete();
    EXPECT_EQ(reported, (std::vector<double>{1.0}));

    ProgressReport no_callback(nullptr, nullptr);
    no_callback.advance(1, 2);
    no_callback.complete();
}

} // namespace
} // namespace pellix_bridge::speech
